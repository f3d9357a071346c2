// The job: the run state's reset, and the run from the open files to the
// summary, its two phases (the numbered listing, then the cross-reference
// report) in one thread or in several (parallel.h).
#pragma once

#include <cstdint>

#include "engine/report.h"

namespace Qrf {

// Forgets everything of an earlier run: names, counters, scanner, index and
// the report's columns.
void ResetRunState();

// The listing phase: every line of Source into Listing, numbered, with the
// progress line at each new page; the identifiers into the index. The first
// line gets the number `firstLine`, as if the lines before it had been
// listed (a test seam: the run always starts at 1).
ListingResult ListingPhase(uint32_t firstLine = 1);

// The report phase, entered from the listing phase's result
// (EnterReportPhase): the cross-reference section into Listing, flushed.
// Both phases end the run through AbortIo when a read or a write fails.
// The section goes into `out` when one is given (the pager of --pages).
void ReportPhase(const ListingResult& listed, ListingOut* out = nullptr);

// Opens the source and creates the listing named by SourceName and
// ListingName, lists the source, writes the report, prints the summary and
// closes both; with --print, hands the finished listing to the print
// spooler (a failure there is reported and noted, and the listing stays).
// A failed read or write ends the run through AbortIo.
void ListFiles();

}  // namespace Qrf
