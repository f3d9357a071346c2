// The host clock as DOS tells the time: the local date with its day of the
// week, and the local time to the hundredth of a second.
#pragma once

#include <cstdint>
#include <ctime>

namespace Pc {

struct DosClock {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1;
  uint8_t dayOfWeek = 2;  // 0 Sunday to 6 Saturday
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The host's local date and time now.
DosClock HostClockNow();

// The host's local date and time at `seconds` after the epoch and
// `nanoseconds` more, in the time zone of the environment (TZ).
DosClock HostClockAt(time_t seconds, long nanoseconds);

}  // namespace Pc
