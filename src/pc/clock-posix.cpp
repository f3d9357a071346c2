#include <time.h>

#include "pc/clock.h"

namespace Pc {

DosClock HostClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return HostClockAt(now.tv_sec, now.tv_nsec);
}

DosClock HostClockAt(time_t seconds, long nanoseconds) {
  tm local{};
  if (!localtime_r(&seconds, &local)) return DosClock{};  // out of range: DOS's first day
  DosClock clock;
  clock.year = static_cast<uint16_t>(local.tm_year + 1900);
  clock.month = static_cast<uint8_t>(local.tm_mon + 1);
  clock.day = static_cast<uint8_t>(local.tm_mday);
  clock.dayOfWeek = static_cast<uint8_t>(local.tm_wday);
  clock.hour = static_cast<uint8_t>(local.tm_hour);
  clock.minute = static_cast<uint8_t>(local.tm_min);
  // A leap second shows as the last second of its minute, as DOS cannot say 60.
  clock.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  clock.hundredths = static_cast<uint8_t>(nanoseconds / 10000000L);
  return clock;
}

}  // namespace Pc
