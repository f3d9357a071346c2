// Transient writes on a terminal: a progress line rewritten faster than a
// terminal can show it reaches the terminal display at most about 30 times a second,
// and what is held back is on the terminal before every pause.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console/con.h"
#include "console/sound.h"
#include "console/terminal_display.h"
#include "pc/memory.h"
#include "pc/timer.h"
#include "pc/video.h"
#include "pty_run.h"
#include "support/platform.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace {

using QrfTest::VtScreen;

uint64_t fakeNow = 0;
uint64_t FakeClock() {
  return fakeNow;
}

class HeldWrites : public QrfTest::PlatformTest {
 protected:
  static inline VtScreen* terminal = nullptr;
  static inline int updates = 0;  // flushes that sent bytes

  static void Write(std::string_view bytes) {
    ++updates;
    terminal->Feed(bytes);
  }

  void SetUp() override {
    PlatformTest::SetUp();
    vt_ = std::make_unique<VtScreen>(24, 80);
    terminal = vt_.get();
    fakeNow = 1000;
    Console::SetConsoleClock(FakeClock);
    Console::StartConsoleOn(
        Console::NewTerminalDisplay({.write = Write, .rows = 24, .columns = 80}), true);
    updates = 0;
  }

  void TearDown() override {
    PlatformTest::TearDown();
    terminal = nullptr;
  }

  // The progress line for page `page`, `ms` milliseconds after the start.
  static void Progress(int page, uint64_t ms) {
    fakeNow = 1000 + ms;
    Console::ConWriteTransient("Processing: Line " + std::to_string((page - 1) * 60) + " (Page " +
                               std::to_string(page) + ")\r");
  }

  std::string Shown() const { return vt_->RowText(vt_->CursorRow()); }

  std::unique_ptr<VtScreen> vt_;
};

TEST_F(HeldWrites, AtMostOneUpdateInEachThirtyThreeMilliseconds) {
  Progress(1, 0);
  EXPECT_EQ(Shown(), "Processing: Line 0 (Page 1)");
  Progress(2, 10);
  Progress(3, 32);
  EXPECT_EQ(Shown(), "Processing: Line 0 (Page 1)");
  EXPECT_EQ(updates, 1);
  Progress(4, 33);
  EXPECT_EQ(Shown(), "Processing: Line 180 (Page 4)");
  EXPECT_EQ(updates, 2);
  // A thousand pages in a second: about thirty updates.
  for (int page = 5; page < 1005; ++page) Progress(page, 33 + page - 4);
  EXPECT_LE(updates, 2 + 31);
  EXPECT_GE(updates, 2 + 29);
}

// Each pause shows the text as it stands: the next write of another kind, a
// clearing, a tone, a sync (a key wait), the end of the console.
TEST_F(HeldWrites, WhatIsHeldBackIsShownBeforeEveryPause) {
  struct Pause {
    const char* name;
    void (*act)();
    const char* shown;
  };
  const char* const latest = "Processing: Line 120 (Page 3)";
  const Pause pauses[] = {
      {"write", [] { Console::ConWrite(""); }, latest},
      {"clearing",
       [] {
         Console::PlaceCursor(28, 25);
         Console::ConClearToEol();
         Console::PlaceCursor(1, 25);
         Console::SyncScreen();
       },
       "Processing: Line 120 (Page"},
      {"tone",
       [] {
         Pc::SetWaitHandler([](uint16_t) {});
         Console::ToneOn(50);
         Pc::WaitMs(50);
         Console::ToneOff();
       },
       latest},
      {"sync", [] { Console::SyncScreen(); }, latest},
      {"end", [] { Console::StopConsole(); }, latest},
  };
  for (const Pause& pause : pauses) {
    SCOPED_TRACE(pause.name);
    TearDown();
    SetUp();
    Progress(1, 0);
    Progress(2, 5);
    Progress(3, 6);
    EXPECT_EQ(Shown(), "Processing: Line 0 (Page 1)");
    pause.act();
    EXPECT_EQ(Shown(), pause.shown);
    EXPECT_EQ(vt_->CursorColumn(), 1);
  }
}

TEST_F(HeldWrites, OtherWritesGoOutAtOnce) {
  Progress(1, 0);
  fakeNow = 1001;
  Console::ConWrite("Processing: Cross Reference...");
  EXPECT_EQ(Shown(), "Processing: Cross Reference...");
  // A transient text that leaves its row is not held back either.
  fakeNow = 1002;
  Console::ConWriteTransient("\rone\r\ntwo");
  EXPECT_EQ(vt_->RowText(vt_->CursorRow() - 1), "onecessing: Cross Reference...");
  EXPECT_EQ(Shown(), "two");
}

// The tool on a terminal with a source of many pages: the summary stands
// alone on its line, and far fewer updates than pages reached the terminal.
TEST(HeldWritesOfTheTool, TheSummaryReplacesTheLastProgressLine) {
  QrfTest::ScratchDir dir;
  std::string source;
  for (int i = 0; i < 120000; ++i) source += "x := y + 1;\r\n";
  QrfTest::WriteFile(dir / "big.pas", source);
  VtScreen vt(25, 80);
  QrfTest::PtyProgram qrf(vt, {QRF_BINARY, dir / "big"});
  EXPECT_EQ(qrf.WaitForExit(), 0);
  EXPECT_EQ(vt.RowText(vt.CursorRow() - 2), "Processed: 120000 Lines (2000 Pages)");
  EXPECT_EQ(vt.RowText(vt.CursorRow() - 1), "QRF Completed.");
  size_t progressLines = 0;
  for (size_t at = 0; (at = qrf.Output().find("(Page", at)) != std::string::npos; ++at)
    ++progressLines;
  EXPECT_LT(progressLines, 2000u);
}

}  // namespace
