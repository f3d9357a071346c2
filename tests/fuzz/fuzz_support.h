// What the fuzz targets share: the check that ends a run as a finding, and a
// display that shows nothing.
#pragma once

#include <cstdlib>
#include <string_view>

#include "console/display.h"

namespace FuzzSupport {

// A failed check is a finding: libFuzzer reports the input that caused it.
inline void Check(bool holds) {
  if (!holds) std::abort();
}

class NoDisplay final : public Console::Display {
 public:
  void Chars(std::string_view) override {}
  void CarriageReturn() override {}
  void LineFeed(bool) override {}
  void Backspace() override {}
  void ClearToEol() override {}
  void Bell() override {}
  void Sync() override {}
  void Flush() override {}
  void Restore() override {}
  void Resume() override {}
};

}  // namespace FuzzSupport
