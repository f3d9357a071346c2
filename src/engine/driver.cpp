/*
 * Writes the run's messages to the console and ends the process with its exit status. Failures
 * come in two kinds: ReportFailure prints one, notes its code and returns, while Abort, AbortIo
 * and AbortTooManyLines print theirs and leave through Finish. The shared state is the code of the
 * first noted failure, which Finish prefers to the code it is given. A caller handling several
 * sources must therefore note a failure before it calls Finish.
 */
#include "engine/driver.h"

#include <string>

#include "console/con.h"
#include "console/files.h"
#include "console/process.h"
#include "console/sound.h"
#include "engine/runstate.h"
#include "pc/timer.h"

namespace Qrf {
namespace {

using Console::ConEndLine;
using Console::ConWrite;

void WriteLine(std::string_view text) {
  ConWrite(text);
  ConEndLine();
}

// The first line completes the "QRF Error : " that Abort has already put on the console line, so
// this text must follow WriteErrorPrefix directly.
void WriteUsage() {
  WriteLine("Missing Parameters.");
  WriteLine(std::string("Syntax  : ") + ProgramName + " [path]infile [[path]outfile]");
  WriteLine(std::string("Default : infile[.pas] -> infile") + ListingDefaultExt);
  WriteLine("");
  WriteLine("  This program is free for private and commercial use.");
  WriteLine("  You may copy it and pass it on, as long as nothing in it is changed");
  WriteLine("  and nothing is asked for it beyond the cost of the copy.");
  WriteLine("  It comes as it is, without any warranty: use it at your own risk.");
  WriteLine("  If it serves you well and you keep using it, a donation is welcome;");
  WriteLine("  it pays for the time that goes into the next version.");
  WriteLine("  Collections of shareware may include it freely, provided the");
  WriteLine("  program and these notes stay together.");
  WriteLine("");
  WriteLine("Reports, suggestions and donations are welcome:");
  WriteLine("  Ivo Quenbar, through the issue tracker of the QRF project.");
  WriteLine("");
  WriteLine("To-Do (When I'm in the mood) list :");
  WriteLine("  Wildcard file specifications;  Automatic unit/inc.file referencing;");
  WriteLine("  Pages & Headers;  Printer support;  Exclude/Specify options.");
  WriteLine("");
}

// Leaves the line open for the caller's text. Clearing to the end of the line removes what a
// longer earlier text, such as a progress line, would leave showing behind a shorter report.
void WriteErrorPrefix() {
  ConWrite(std::string(ProgramName) + " Error : ");
  Console::ConClearToEol();
}

// Zero means no failure, so a noted code must be nonzero. There is no lock around it: notes belong
// on one thread.
int16_t firstFailure = 0;

}  // namespace

int16_t FirstFailure() {
  return firstFailure;
}

// Later codes are dropped: after -2 and then -7 the value stays -2, and the run ends with status
// 254.
void NoteFailure(int16_t code) {
  if (firstFailure == 0) firstFailure = code;
}

void ResetFailures() {
  firstFailure = 0;
}

void ReportFailure(int16_t code, std::string_view before, std::string_view name,
                   std::string_view after) {
  // Back to the start of a partly written line, so that the report overwrites it instead of being
  // appended.
  if (Console::CursorColumn() != 1) ConWrite('\r');
  WriteErrorPrefix();
  Console::ConWriteNamed(before, name, after);
  ConEndLine();
  Beep();
  NoteFailure(code);
}

// Even a run that completes with code 0 ends with the noted failure's status if there is one.
void Finish(int16_t code, std::string_view message) {
  ConWrite(std::string(ProgramName) + " " + std::string(message));
  ConEndLine();
  Console::EndProcess(firstFailure != 0 ? firstFailure : code);
}

void Beep() {
  Console::ToneOn(50);
  Pc::WaitMs(50);
  Console::ToneOff();
}

void Abort(int16_t code, std::string_view name) {
  WriteErrorPrefix();
  switch (code) {
    case AbortNoArguments:
      WriteUsage();
      break;
    case AbortSourceMissing:
      Console::ConWriteNamed("File \"", name, "\" not found.");
      ConEndLine();
      break;
    case AbortUserBreak:
      WriteLine("User Break.");
      break;
    default:
      break;
  }
  // The tone has to come before Finish, which does not return.
  Beep();
  Finish(code, "Aborted.");
}

void AbortIo(const Console::TextFile& file) {
  // A failure in the report phase finds the cursor behind its console text.
  if (Console::CursorColumn() != 1) ConWrite('\r');
  WriteErrorPrefix();
  Console::ConWriteNamed(std::string(file.Writing ? "Write" : "Read") + " error on \"", file.Name,
                         "\": " + Console::HostReason(file.HostError) + ".");
  ConEndLine();
  Beep();
  Finish(AbortIoFailure, "Aborted.");
}

void AbortTooManyLines() {
  if (Console::CursorColumn() != 1) ConWrite('\r');
  WriteErrorPrefix();
  Console::ConWriteNamed("Source \"", SourceName,
                         "\" has more than " + std::to_string(UINT32_MAX) + " lines.");
  ConEndLine();
  Beep();
  Finish(AbortSourceTooLong, "Aborted.");
}

void WriteBanner() {
  ConEndLine();
  WriteLine(std::string(ProgramName) + " " + VersionNotice + " " + AuthorName +
            " - TP55 Source Cross Referencer.");
}

void ShowProgress(uint32_t line, uint32_t page) {
  if (!Console::ConsoleIsTerminal()) return;
  Console::ConWriteTransient("Processing: Line " + std::to_string(line) + " (Page " +
                             std::to_string(page) + ")\r");
}

}  // namespace Qrf
