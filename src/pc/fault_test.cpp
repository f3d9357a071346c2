// The run-time error: the host's end when one is installed, else the bare
// report and the status.
#include "pc/fault.h"

#include <gtest/gtest.h>

namespace {

TEST(RunError, WithoutAHostEndTheStatusIsTheErrorsNumber) {
  Pc::SetRunErrorEnd(nullptr);
  EXPECT_EXIT(Pc::RunError(201, "SetCursorStyle"), testing::ExitedWithCode(201), "");
}

TEST(RunError, TheHostsEndIsTaken) {
  EXPECT_EXIT(
      {
        Pc::SetRunErrorEnd([](int number, std::string_view place) {
          fprintf(stderr, "ended %d at %.*s", number, static_cast<int>(place.size()), place.data());
          _exit(7);
        });
        Pc::RunError(203, "heap allocation");
      },
      testing::ExitedWithCode(7), "ended 203 at heap allocation");
}

}  // namespace
