#include "engine/job.h"

#include <string>

#include "console/con.h"
#include "console/positioned.h"
#include "console/textfile.h"
#include "engine/driver.h"
#include "engine/index.h"
#include "engine/parallel.h"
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
  CurIdent.Length = 0;
  RefColWidth = RefsPerLine = 0;
  ResetIndex();
}

namespace {

void ShowPageProgress(const ScanCursor& cursor) {
  LineNo = cursor.line;
  PageNo = cursor.page;
  PageLine = 0;
  ShowProgress();
}

}  // namespace

void ListingPhase(uint32_t firstLine) {
  ResetIndex();
  ScanState = ScanText;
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
  ScanState = cursor.state;
  LineNo = cursor.line;
  PageNo = cursor.page;
  PageLine = LineNo == 0 ? LinesPerPage : LinesPerPage - cursor.pageLinesLeft;
  MaxIdentLen = Index().MaxKeyLen();
}

void ReportPhase() {
  if (Console::ConsoleIsTerminal()) {
    ConWrite("Processing: Cross Reference...");
    Console::ConClearToEol();
  }
  TotalLines = LineNo;
  TotalPages = PageNo;
  WriteReport();
  Listing.FlushBuffer();
  CheckFiles();
}

void RunJob() {
  if (Console::TextOpenRead(Source, SourceName)) AbortIo(Source);
  Console::ListingExpectation expect = ListingExpected;
  expect.Source = Console::TextIdentity(Source);
  if (Console::TextCreate(Listing, ListingName, expect)) AbortIo(Listing);
  if (!ParallelJob(ParallelSettings{})) {
    ListingPhase();
    ReportPhase();
  }

  // On a terminal the summary replaces the text of the report phase; a plain
  // stream has had none, and the summary is a line of its own.
  ConWrite(std::string(Console::ConsoleIsTerminal() ? "\r" : "") + "Processed: " +
           std::to_string(TotalLines) + " Lines (" + std::to_string(TotalPages) + " Pages)");
  Console::ConClearToEol();
  ConEndLine();

  if (Console::TextClose(Listing)) AbortIo(Listing);
  Console::TextClose(Source);
  Finish(0, "Completed.");
}

}  // namespace Qrf
