#include "engine/job.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/con.h"
#include "console/positioned.h"
#include "console/spooler.h"
#include "console/textfile.h"
#include "engine/cmdline.h"
#include "engine/driver.h"
#include "engine/index.h"
#include "engine/keyfilter.h"
#include "engine/pager.h"
#include "engine/parallel.h"
#include "engine/program.h"
#include "engine/report.h"
#include "engine/runstate.h"
#include "engine/scanner.h"

namespace Qrf {
namespace {

using Console::ConEndLine;
using Console::ConWrite;

// Ends the run when a read of the source or a write of the listing failed.
void CheckFiles() {
  if (Source.Status) AbortIo(Source);
  if (Listing.Status) AbortIo(Listing);
}

}  // namespace

void ResetRunState() {
  SourceName.clear();
  ListingName.clear();
  OfferedName.clear();
  ListingExpected = {};
  LineNo = PageNo = PageLine = TotalLines = TotalPages = 0;
  ScanState = ScanText;
  MaxIdentLen = 0;
  CurIdent.Length = 0;
  RefColWidth = RefsPerLine = 0;
  ResetIndex();
}

namespace {

void ShowPageProgress(const ScanCursor& cursor) {
  ShowProgress(cursor.line, cursor.page);
}

}  // namespace

ListingResult ListingPhase(uint32_t firstLine) {
  ResetIndex();
  CurIdent.Length = 0;
  ScanCursor cursor;
  cursor.index = &Index();
  cursor.ident = &CurIdent;
  cursor.out = &Console::TextOutput(Listing);
  StartScan(cursor, firstLine);
  if (Console::ConsoleIsTerminal()) cursor.onNewPage = ShowPageProgress;
  // The source in the spans its read buffer holds; a failed read or write
  // ends the run after the span.
  for (;;) {
    const auto span = Console::TextPeek(Source);
    if (span.empty()) break;
    ScanSpan(cursor, span.data(), span.data() + span.size());
    Console::TextConsume(Source, span.size());
    CheckFiles();
    if (cursor.ended) break;
  }
  FinishScan(cursor);
  CheckFiles();
  if (cursor.tooManyLines) AbortTooManyLines();
  return {cursor.line, cursor.page, Index().MaxKeyLen(), cursor.state};
}

void ReportPhase(const ListingResult& listed, ListingOut* out) {
  // The keys in order; as in threads, those the report's filter leaves out
  // are dropped, and the column of names is as wide as the longest shown.
  const std::span<const SortedKey> sorted = Index().TakeSortedKeys();
  std::vector<SortedKey> shown;
  ListingResult result = listed;
  const KeyFilter& filter = ReportFilter();
  if (filter.Active()) {
    shown = ShownKeys(sorted, filter);
    result.longestKey = LongestKey(shown);
  }
  EnterReportPhase(result);
  WriteReport(filter.Active() ? std::span<const SortedKey>(shown) : sorted,
              out ? *out : Console::TextOutput(Listing));
  Listing.FlushBuffer();
  CheckFiles();
}

namespace {

// The spooler's output, a line at a time, then the outcome.
void PrintListing(Console::HeldListing& held) {
  const std::string& printer = Options().printer;
  if (held.handle < 0) {
    ReportFailure(AbortPrintFailure, "Can't print \"", ListingName, "\": " + held.reason + ".");
    return;
  }
  const Console::PrintOutcome outcome = Console::PrintHeld(held, printer);
  size_t start = 0;
  while (start < outcome.output.size()) {
    size_t end = outcome.output.find_first_of("\r\n", start);
    if (end == std::string::npos) end = outcome.output.size();
    std::string line = outcome.output.substr(start, end - start);
    // Control characters of the spooler's text would move the console's
    // cursor behind its back.
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    if (!line.empty()) {
      ConWrite(line);
      ConEndLine();
    }
    start = end + 1;
  }
  if (!outcome.printed) {
    ReportFailure(AbortPrintFailure, "Can't print \"", ListingName, "\": " + outcome.reason + ".");
    return;
  }
  Console::ConWriteNamed("Printed     : ", ListingName, printer.empty() ? "" : " on " + printer);
  ConEndLine();
}

}  // namespace

namespace {

// A whole program (program.h), in pages with --pages.
void ProgramRun() {
  std::optional<Pager> pager;
  if (Options().pages) pager.emplace(Console::TextOutput(Listing), SourceName, RunStamp());
  ListingOut& out = pager ? pager->Out() : Console::TextOutput(Listing);
  const ListingResult listed = ProgramListingPhase(out, pager ? &*pager : nullptr);
  if (pager) pager->OtherLines();
  ReportPhase(listed, &out);
  if (pager) {
    TakePagesWritten(pager->Finish());
    Listing.FlushBuffer();
    CheckFiles();
  }
}

}  // namespace

void ListFiles() {
  if (Console::TextOpenRead(Source, SourceName)) AbortIo(Source);
  Console::ListingExpectation expect = ListingExpected;
  expect.Source = Console::TextIdentity(Source);
  if (Console::TextCreate(Listing, ListingName, expect)) AbortIo(Listing);
  if (WholeProgram(Options()))
    ProgramRun();
  else if (!ParallelJob(ParallelSettings{}))
    ReportPhase(ListingPhase());

  // On a terminal the summary replaces the text of the report phase; a plain
  // stream has had none, and the summary is a line of its own.
  ConWrite(std::string(Console::ConsoleIsTerminal() ? "\r" : "") + "Processed: " +
           std::to_string(TotalLines) + " Lines (" + std::to_string(TotalPages) + " Pages)");
  Console::ConClearToEol();
  ConEndLine();

  // Held before the listing is put in place: what is printed is the file
  // written, whatever its name comes to mean.
  Console::HeldListing held;
  if (Options().print) held = Console::HoldForPrinting(Listing);
  if (Console::TextClose(Listing)) AbortIo(Listing);
  Console::TextClose(Source);
  if (Options().print) PrintListing(held);
}

}  // namespace Qrf
