// Test helper: runs the listing and report phases over a source held in a
// string, as the run driver does, and hands back the listing file and what
// the console showed.
#pragma once

#include <string>
#include <vector>

#include "console/con.h"
#include "console/textfile.h"
#include "engine/driver.h"
#include "engine/index.h"
#include "engine/job.h"
#include "engine/parallel.h"
#include "engine/runstate.h"
#include "support/memory_files.h"
#include "support/run_qrf.h"

namespace QrfTest {

inline std::string& CapturedConsole() {
  static std::string output;
  return output;
}

// A clock that moves on a second each time it is read: no write is held back.
inline uint64_t SecondsApart() {
  static uint64_t now = 0;
  return now += 1000;
}

// The console as a plain stream into CapturedConsole; with `asTerminal`, one
// that counts as a terminal (so the progress lines are written), each write
// shown at once.
inline void CaptureConsole(bool asTerminal = false) {
  CapturedConsole().clear();
  Console::SetConsoleClock(asTerminal ? SecondsApart : nullptr);
  Console::StartConsoleOn(
      Console::NewPlainDisplay([](std::string_view bytes) { CapturedConsole() += bytes; }),
      asTerminal);
}

struct Listed {
  std::string listing;  // the whole listing file
  std::string console;  // the console of both phases
};

// Lists `source` with the listing phase only when `withReport` is false;
// its first line is numbered `firstLine`; with `onTerminal` the console
// counts as a terminal.
// The files are held in memory.
inline Listed ListSource(const std::string& source, bool withReport = true, uint32_t firstLine = 1,
                         bool onTerminal = false) {
  QrfTest::MemoryFiles files;
  files.texts["IN.PAS"] = source;
  QrfTest::UseMemoryFiles(&files);
  Qrf::ResetRunState();
  CaptureConsole(onTerminal);
  Console::TextOpenRead(Qrf::Source, "IN.PAS");
  Console::TextCreate(Qrf::Listing, "OUT.LST");
  const Qrf::ListingResult listed = Qrf::ListingPhase(firstLine);
  if (withReport) {
    Qrf::ReportPhase(listed);
  } else {
    Qrf::TakeListingResult(listed);  // the run's counters, as a caller reads them
  }
  Console::TextClose(Qrf::Listing);
  Console::TextClose(Qrf::Source);
  Console::StopConsole();
  Console::SetConsoleClock(nullptr);
  QrfTest::UseMemoryFiles(nullptr);
  return {files.texts["OUT.LST"], CapturedConsole()};
}

// Lists `source` with the run in several threads (`settings`); the listing,
// or "(not run in threads)" when the run declined.
inline std::string ListInThreads(const std::string& source, const Qrf::ParallelSettings& settings) {
  ScratchDir dir;
  WriteFile(dir / "in.pas", source);
  Qrf::ResetRunState();
  CaptureConsole();
  Console::TextOpenRead(Qrf::Source, dir / "in.pas");
  Console::TextCreate(Qrf::Listing, dir / "out.lst");
  const bool ran = Qrf::ParallelJob(settings);
  Console::TextClose(Qrf::Listing);
  Console::TextClose(Qrf::Source);
  Console::StopConsole();
  return ran ? ReadFile(dir / "out.lst") : "(not run in threads)";
}

}  // namespace QrfTest
