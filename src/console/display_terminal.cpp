// The console drawn on a terminal. Teletype output goes to the terminal at
// once, as UTF-8 with the PC glyphs for control codes.
#include "console/codepage.h"
#include "console/display.h"
#include "console/terminal.h"

namespace Console {
namespace {

class TerminalDisplay final : public Display {
 public:
  void Chars(std::string_view pcText) override {
    for (unsigned char c : pcText) AppendUtf8(pending_, c);
  }
  void CarriageReturn() override { pending_ += '\r'; }
  void LineFeed(bool) override { pending_ += '\n'; }
  void Backspace() override { pending_ += '\b'; }
  void ClearToEol() override { pending_ += "\x1b[K"; }  // erase to the end of the line
  void Bell() override { pending_ += '\a'; }
  void Sync() override {}
  void Flush() override {
    if (pending_.empty()) return;
    WriteStandardOutput(pending_);
    pending_.clear();
  }
  void Restore() override { pending_ += TerminalResetSequence; }
  void Resume() override {}

 private:
  std::string pending_;
};

}  // namespace

std::unique_ptr<Display> NewTerminalDisplay() { return std::make_unique<TerminalDisplay>(); }

}  // namespace Console
