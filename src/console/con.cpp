#include "console/con.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "console/keyboard.h"
#include "console/process.h"
#include "console/terminal.h"
#include "console/terminal_display.h"
#include "pc/fault.h"
#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/video.h"

namespace Console {
namespace {

struct ConsoleState {
  std::unique_ptr<Display> display;
  uint8_t column = 1;
  uint8_t row = ScreenRows;
  uint8_t attr = 0x07;
  bool terminal = false;         // the screen is drawn on a terminal
  bool terminalTaken = false;    // the terminal's settings were taken (input or output)
  uint64_t lastTransientMs = 0;  // when the display last showed a transient write
  bool heldBack = false;         // screen memory holds teletype writes the display has not shown
  bool dialogueSettled = false;  // the dialogue terminal was looked for
};

// The plain stream on standard output and, beside it, the dialogue shown on
// the controlling terminal: every event goes to both.
class DialogueDisplay final : public Display {
 public:
  DialogueDisplay(std::unique_ptr<Display> plain, std::unique_ptr<Display> terminal)
      : plain_(std::move(plain)), terminal_(std::move(terminal)) {}

  void Chars(std::string_view pcText) override {
    Both([&](Display& d) { d.Chars(pcText); });
  }
  void CarriageReturn() override {
    Both([](Display& d) { d.CarriageReturn(); });
  }
  void LineFeed(bool scrolled) override {
    Both([&](Display& d) { d.LineFeed(scrolled); });
  }
  void Backspace() override {
    Both([](Display& d) { d.Backspace(); });
  }
  void ClearToEol() override {
    Both([](Display& d) { d.ClearToEol(); });
  }
  void Bell() override {
    Both([](Display& d) { d.Bell(); });
  }
  void CursorAt(int column, int row) override {
    Both([&](Display& d) { d.CursorAt(column, row); });
  }
  void KeyWait(bool waiting) override {
    Both([&](Display& d) { d.KeyWait(waiting); });
  }
  void PlainLineEnd(std::string_view pcText) override {
    Both([&](Display& d) { d.PlainLineEnd(pcText); });
  }
  void Sync() override {
    Both([](Display& d) { d.Sync(); });
  }
  void Flush() override {
    Both([](Display& d) { d.Flush(); });
  }
  void Restore() override {
    Both([](Display& d) { d.Restore(); });
  }
  void Resume() override {
    Both([](Display& d) { d.Resume(); });
  }

 private:
  template <typename F>
  void Both(F each) {
    each(*plain_);
    each(*terminal_);
  }
  std::unique_ptr<Display> plain_, terminal_;
};

uint64_t HostClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint64_t (*clockMs)() = HostClockMs;

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

Display& Out() {
  ConsoleState& s = State();
  if (!s.display) StartConsole();
  return *s.display;
}

// The display, told where the cursor stands, for a sync, flush or resume.
Display& Told() {
  Display& display = Out();
  display.CursorAt(State().column, State().row);
  return display;
}

uint8_t* Cell(uint8_t column, uint8_t row) {
  return Pc::MemoryAt(Pc::ActiveScreenSeg(),
                      static_cast<uint16_t>(((row - 1) * ScreenColumns + (column - 1)) * 2));
}

void ScrollUp() {
  uint8_t* screen = Pc::MemoryAt(Pc::ActiveScreenSeg(), 0);
  const size_t rowBytes = ScreenColumns * 2;
  std::memmove(screen, screen + rowBytes, rowBytes * (ScreenRows - 1));
  uint8_t* last = screen + rowBytes * (ScreenRows - 1);
  for (size_t i = 0; i < rowBytes; i += 2) {
    last[i] = ' ';
    last[i + 1] = State().attr;
  }
}

void LineFeed() {
  ConsoleState& s = State();
  const bool scroll = s.row == ScreenRows;
  if (scroll)
    ScrollUp();
  else
    ++s.row;
  s.display->LineFeed(scroll);
}

// Stores the characters of `text` at the cursor and moves it on. Runs of
// plain characters reach the display in one piece. A `name`'s bytes are all
// characters: none is acted on as a control.
void Teletype(std::string_view text, bool name = false) {
  ConsoleState& s = State();
  uint8_t* const screen = Pc::MemoryAt(Pc::ActiveScreenSeg(), 0);
  Told().Sync();
  size_t runStart = 0;
  auto flushRun = [&](size_t end) {
    if (end > runStart) s.display->Chars(text.substr(runStart, end - runStart));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (name ? -1 : c) {
      case 13:
        flushRun(i);
        runStart = i + 1;
        s.column = 1;
        s.display->CarriageReturn();
        break;
      case 10:
        flushRun(i);
        runStart = i + 1;
        LineFeed();
        break;
      case 7:
        flushRun(i);
        runStart = i + 1;
        s.display->Bell();
        break;
      case 8:
        flushRun(i);
        runStart = i + 1;
        if (s.column > 1) {
          --s.column;
          s.display->Backspace();
        }
        break;
      default: {
        uint8_t* cell = screen + ((s.row - 1) * ScreenColumns + (s.column - 1)) * 2;
        cell[0] = c;
        cell[1] = s.attr;
        if (s.column < ScreenColumns) {
          ++s.column;
        } else {
          // Past column 80 the teletype goes on at column 1 of the next row.
          flushRun(i + 1);
          runStart = i + 1;
          s.column = 1;
          s.display->CarriageReturn();
          LineFeed();
        }
      }
    }
  }
  flushRun(text.size());
}

// A write that only changes cells of the cursor's row: characters and
// carriage returns that do not pass column 80.
bool StaysOnItsRow(std::string_view text, unsigned padding) {
  unsigned column = State().column + padding;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 13) {
      column = 1;
    } else if (byte == 7 || byte == 8 || byte == 10 || ++column > ScreenColumns) {
      return false;
    }
  }
  return true;
}

// The teletype into screen memory only: the display shows it at its next sync.
void HoldBack(std::string_view text) {
  ConsoleState& s = State();
  s.heldBack = true;
  for (const char c : text) {
    if (c == 13) {
      s.column = 1;
      continue;
    }
    uint8_t* cell = Cell(s.column, s.row);
    cell[0] = static_cast<uint8_t>(c);
    cell[1] = s.attr;
    ++s.column;
  }
}

// The display shows the screen as it stands now.
void Updated() {
  State().heldBack = false;
}

void WritePadded(std::string_view text, unsigned width, bool transient = false) {
  CheckBreak();
  ConsoleState& s = State();
  Out();
  const unsigned padding = width > text.size() ? width - static_cast<unsigned>(text.size()) : 0;
  if (transient && s.terminal && StaysOnItsRow(text, padding)) {
    const uint64_t now = clockMs();
    if (now - s.lastTransientMs < HeldWriteMs) {
      if (padding) HoldBack(std::string(padding, ' '));
      HoldBack(text);
      return;
    }
    s.lastTransientMs = now;
  }
  if (padding) Teletype(std::string(padding, ' '));
  Teletype(text);
  Told().Flush();
  Updated();
}

}  // namespace

void ConWrite(std::string_view text, unsigned width) {
  WritePadded(text, width);
}

void ConWrite(char c, unsigned width) {
  WritePadded(std::string_view(&c, 1), width);
}

void ConWriteTransient(std::string_view text) {
  WritePadded(text, 0, true);
}

void ConWriteNamed(std::string_view before, std::string_view name, std::string_view after) {
  CheckBreak();
  Out();
  Teletype(before);
  Teletype(name, true);
  Teletype(after);
  Told().Flush();
  Updated();
}

void ConWriteNumber(long long value, unsigned width) {
  WritePadded(std::to_string(value), width);
}

void ConEndLine() {
  ConWrite("\r\n");
}

void ConPlainLineEnd(std::string_view name) {
  CheckBreak();
  Told().PlainLineEnd(name);
  Told().Flush();
}

void ConClearToEol() {
  CheckBreak();
  ConsoleState& s = State();
  Told().Sync();
  for (uint8_t column = s.column; column <= ScreenColumns; ++column) {
    uint8_t* cell = Cell(column, s.row);
    cell[0] = ' ';
    cell[1] = s.attr;
  }
  s.display->ClearToEol();
  Told().Flush();
  Updated();
}

void SoundBell() {
  Display& display = Told();
  if (State().heldBack) display.Sync();  // what was held back, before the tone
  display.Bell();
  Told().Flush();
  Updated();
}

bool BellHeard() {
  return Out().SoundsBell();
}

uint8_t ConTextAttr() {
  return State().attr;
}
uint8_t CursorColumn() {
  return State().column;
}
uint8_t CursorRow() {
  return State().row;
}

void PlaceCursor(uint8_t column, uint8_t row) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  State().column = column;
  State().row = row;
}

void SyncScreen() {
  Told().Sync();
  Told().Flush();
  Updated();
}

void SetConsoleClock(uint64_t (*nowMs)()) {
  clockMs = nowMs ? nowMs : HostClockMs;
}

namespace {

// Ctrl-Break's report: "^C" at the cursor, on a terminal the rest of the
// line erased, so nothing of a progress line is left behind it; then the
// keys typed ahead are dropped.
void ReportBreak() {
  ConWrite("^C");
  ConClearToEol();
  ConEndLine();
  DiscardKeys();
}

// The end for a run-time error. The report is formatted into a fixed buffer:
// under memory exhaustion this runs as the allocation-failure handler.
[[noreturn]] void EndForRunError(int number, std::string_view place) {
  // The report stands on a line of its own: a fresh one, or the progress
  // line cleared.
  const bool midLine = CursorColumn() != 1;
  const bool terminal = ConsoleIsTerminal();
  StopConsole();
  const char* lead = midLine ? "\r\n" : terminal ? "\x1b[K" : "";  // erase to the end of the line
  char report[192];
  const int n =
      std::snprintf(report, sizeof report, "%sRuntime error %d at %.*s.\r\n", lead, number,
                    static_cast<int>(std::min<size_t>(place.size(), 120)), place.data());
  if (n > 0) WriteStandardOutput(std::string_view(report, std::min<size_t>(n, sizeof report - 1)));
  ExitProcess(number);
}

// The console's part in the ends of the process and its stops.
void SetTheConsolesEnds() {
  SetConsoleHooks({.stop = StopConsole,
                   .suspend = SuspendConsole,
                   .resume = ResumeConsole,
                   .breakReport = ReportBreak});
  Pc::SetRunErrorEnd(EndForRunError);
}

}  // namespace

void StartConsoleOn(std::unique_ptr<Display> display, bool terminal) {
  SetTheConsolesEnds();
  ConsoleState& s = State();
  if (s.display) StopConsole();
  s = ConsoleState{};
  s.display = std::move(display);
  s.attr = Cell(s.column, s.row)[1] & 0x7F;
  s.terminal = terminal;
  s.lastTransientMs = clockMs() - HeldWriteMs;  // the first one goes out at once
  SetKeyWaitHook([](bool waiting) {
    if (State().display) State().display->KeyWait(waiting);
  });
}

namespace {

// Before each key wait, and at its end: on the first, the dialogue terminal when the output
// goes elsewhere, the terminal taken (a background job only now), and the
// question for its cursor style.
void PrepareForKeys(bool waiting) {
  ConsoleState& s = State();
  // Keys from a pipe or a file: nobody waits at the terminal, which is
  // neither taken nor asked, and the cursor's shape is not shown for them.
  if (!s.display || !InputIsTerminal()) return;
  if (!waiting) {
    s.display->KeyWait(false);
    return;
  }
  if (!s.dialogueSettled) {
    s.dialogueSettled = true;
    if (!s.terminal && OpenDialogueTerminal()) {
      Told().Flush();
      // The row above the cursor's joins it: the line the question follows,
      // or the reason the editor asks for another name.
      s.display = std::make_unique<DialogueDisplay>(std::move(s.display), NewTerminalDisplay(1));
      s.terminalTaken = true;
      Told().Resume();
      Told().Flush();
    }
  }
  if (s.terminalTaken) TakeTerminal(true);
  if (const int question = CursorQuestionDue()) {
    PrepareTerminalRestore(-1);  // until the terminal answers
    if (question > 0) AskCursorStyle();
  }
  s.display->KeyWait(true);
}

}  // namespace

void StartConsole() {
  // Keys come from a terminal on standard input even when the output goes
  // to a pipe; the screen is drawn only on a terminal that takes control
  // sequences.
  const bool taken = InputIsTerminal() || OutputIsTerminal();
  const bool drawn = OutputIsTerminal() && !TerminalIsDumb();
  // Ends from here on give the terminal back.
  SetTheConsolesEnds();
  State().terminalTaken = taken;
  Pc::SetAdapterMode(TerminalShowsColours(TerminalName()) ? Pc::ColourTextMode
                                                          : Pc::MonochromeTextMode);
  // In the foreground the terminal is taken at once, so that nothing typed
  // during the run is echoed into the screen; a background job takes it at
  // its first key wait. The terminal is asked nothing until then either.
  if (taken) TakeTerminal();
  StartConsoleOn(drawn ? NewTerminalDisplay() : NewPlainDisplay(WriteStandardOutput), drawn);
  State().terminalTaken = taken;
  SetKeyWaitHook(PrepareForKeys);
}

bool ConsoleIsTerminal() {
  return State().terminal;
}

void StopConsole() {
  ConsoleState& s = State();
  if (s.display) {
    Told().Sync();
    Told().Flush();
    SettleTerminalAnswers();  // a late answer would reach the shell
    s.display->Restore();
    Told().Flush();
    s.display.reset();
  }
  if (s.terminalTaken) GiveBackTerminal();
  s.terminal = s.terminalTaken = false;
}

void ResetConsole() {
  StopConsole();
  State() = ConsoleState{};
  SetConsoleClock(nullptr);
  ResetKeyboard();
  SetConsoleHooks({});
  SetOutputBreakCheck(nullptr);
  Pc::ResetPc();
}

void SuspendConsole() {
  ConsoleState& s = State();
  if (!s.display) return;
  if (s.heldBack) Told().Sync();  // what was held back, before the process stops
  Told().Flush();
  SettleTerminalAnswers();
  s.display->Restore();
  Told().Flush();
  if (s.terminalTaken) GiveBackTerminal();
}

void ResumeConsole() {
  ConsoleState& s = State();
  if (!s.display) return;
  if (s.terminalTaken) TakeTerminal();
  Told().Resume();
  Told().Flush();
}

}  // namespace Console
