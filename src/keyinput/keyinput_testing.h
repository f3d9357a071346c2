// Test support for the key reader and the line editor: the library started
// over a console whose display records what each key wait shows (the cursor,
// its shape and the whole screen at every sync) and counts the tones; key
// scripts in BIOS bytes; a clock that ticks once per time query; and
// standard input on a pipe, for key waits that find no key.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/con.h"
#include "console/display.h"
#include "console/keyboard.h"
#include "console/sound.h"
#include "dosinfo/dos.h"
#include "keyinput/getinp.h"
#include "mouse/mouse.h"
#include "pc/memory.h"
#include "pc/mousedriver.h"
#include "pc/regs.h"
#include "pc/service.h"
#include "pc/timer.h"
#include "pc/video.h"
#include "screen/crt.h"
#include "support/platform.h"

namespace KeyTest {

// The BIOS bytes of an extended key: 0, then its scan code.
inline std::string Ext(uint8_t scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

// Extended keys by their scan codes.
inline const std::string Home = Ext(71), Up = Ext(72), PgUp = Ext(73), Left = Ext(75),
                         Right = Ext(77), End = Ext(79), Down = Ext(80), PgDn = Ext(81),
                         Ins = Ext(82), Del = Ext(83), CtrlLeft = Ext(115), CtrlRight = Ext(116),
                         F1 = Ext(59), AltY = Ext(21), Keypad5 = Ext(76);

// What the screen showed at one sync: while a key is awaited, what the user sees.
struct Shown {
  uint8_t column, row;   // the console cursor
  uint16_t cursorShape;  // the shape word the video BIOS was last given
  std::array<uint8_t, Pc::ScreenBytes> screen;

  char Char(int column, int row) const { return static_cast<char>(screen[Offset(column, row)]); }
  uint8_t Attr(int column, int row) const { return screen[Offset(column, row) + 1]; }
  static size_t Offset(int column, int row) {
    return static_cast<size_t>(((row - 1) * 80 + (column - 1)) * 2);
  }
};

struct Record {
  int tones = 0;
  std::vector<uint16_t> waits;  // ms of every wait asked for
  std::vector<Shown> syncs;
  // Runs at every sync after it is recorded, with its index.
  std::function<void(size_t)> onSync;
};

inline Record& Recorded() {
  static Record record;
  return record;
}

// The cell of screen memory at (column, row).
inline uint8_t* Cell(int column, int row) {
  return Pc::MemoryAt(QWcrt::ScreenSeg, static_cast<uint16_t>(Shown::Offset(column, row)));
}

class RecordingDisplay final : public Console::Display {
 public:
  void Chars(std::string_view) override {}
  void CarriageReturn() override {}
  void LineFeed(bool) override {}
  void Backspace() override {}
  void ClearToEol() override {}
  void Bell() override { ++Recorded().tones; }
  void Sync() override {
    Record& r = Recorded();
    Shown shown{Console::CursorColumn(), Console::CursorRow(), Pc::CurrentCursorShape(), {}};
    const uint8_t* screen = Cell(1, 1);
    std::copy(screen, screen + Pc::ScreenBytes, shown.screen.begin());
    r.syncs.push_back(shown);
    if (r.onSync) r.onSync(r.syncs.size() - 1);
  }
  void Flush() override {}
  void Restore() override {}
  void Resume() override {}
};

// A clock that moves on by one second at every time query, so the number
// of stamps taken shows in the time: it starts at 10:00:00 on 1 June 1990.
struct TickingClock {
  static inline int ticks = 0;
  static void Handler(RegisterBlock& regs) {
    switch (HighByte(regs.AX)) {
      case 0x2C:  // time: CH hour, CL minute, DH second, DL hundredths
        ++ticks;
        regs.CX = MakeWord(10, static_cast<uint8_t>(ticks / 60));
        regs.DX = MakeWord(static_cast<uint8_t>(ticks % 60), 0);
        break;
      case 0x2A:  // date: CX year, DH month, DL day
        regs.CX = 1990;
        regs.DX = MakeWord(6, 1);
        break;
      default:
        Pc::DosService(regs);
    }
  }
};

// Standard input on a pipe that stays open, so that a key wait with nothing
// written finds no key (after its short poll) instead of the end of input.
class StdinPipe {
 public:
  StdinPipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    saved_ = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    writeEnd_ = fds[1];
    Console::ResetKeyboard();
  }
  ~StdinPipe() {
    Console::ResetKeyboard();
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    close(writeEnd_);
  }
  StdinPipe(const StdinPipe&) = delete;
  StdinPipe& operator=(const StdinPipe&) = delete;

  void Write(const std::string& bytes) {
    EXPECT_EQ(write(writeEnd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int saved_ = -1, writeEnd_ = -1;
};

// The library started as a program starts it, over the recording display,
// with the ticking clock and no mouse; every setting at its default.
class KeyInputTest : public QrfTest::PlatformTest {
 protected:
  // The console's attribute: the one under the cursor when the console starts.
  virtual uint8_t ConsoleAttr() const { return 0x07; }

  void SetUp() override {
    PlatformTest::SetUp();
    // Where the console's cursor starts, on the screen the console uses.
    *Pc::MemoryAt(Pc::ActiveScreenSeg(), (24 * 80) * 2 + 1) = ConsoleAttr();
    Console::StartConsoleOn(std::make_unique<RecordingDisplay>());
    Pc::SetWaitHandler([](uint16_t ms) { Recorded().waits.push_back(ms); });
    TickingClock::ticks = 0;
    Pc::SetServiceHandler(0x21, TickingClock::Handler);
    QWcrt::StartUp();
    QWdos::StartUp();
    QWmouse::StartUp();
    QWgetinp::ResetSettings();
    QWgetinp::StartUp();
    Recorded() = Record{};
  }

  void TearDown() override {
    Recorded().onSync = nullptr;
    QWgetinp::ResetSettings();
    PlatformTest::TearDown();
  }

  // The key stamps taken since the start-up's.
  static int Stamps() { return TickingClock::ticks - 1; }
};

}  // namespace KeyTest
