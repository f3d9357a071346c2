#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "pc/fault.h"

namespace Pc {
namespace {

RunErrorEnd& End() {
  static RunErrorEnd end = nullptr;
  return end;
}

}  // namespace

void RunError(int number, std::string_view place) {
  if (End()) End()(number, place);
  // No host end, or one that returned: the report alone, formatted into a
  // fixed buffer since the heap may be what ran out.
  char report[160];
  const int n =
      std::snprintf(report, sizeof report, "Runtime error %d at %.*s.\r\n", number,
                    static_cast<int>(place.size() < 100 ? place.size() : 100), place.data());
  if (n > 0) {
    const ssize_t ignored = write(STDOUT_FILENO, report, static_cast<size_t>(n));
    (void)ignored;  // nothing is left to report a failed report to
  }
  _exit(number & 0xFF);
}

void SetRunErrorEnd(RunErrorEnd end) {
  End() = end;
}

}  // namespace Pc
