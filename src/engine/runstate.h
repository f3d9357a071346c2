// The run state: the process-wide variables that the run driver, the
// scanner, the index, the report and file selection share. One instance; a
// run (or a test) starts from ResetRunState (job.h).
#pragma once

#include <cstdint>
#include <string>

#include "console/textfile.h"

namespace Qrf {

inline constexpr char ProgramName[] = "QRF";
inline constexpr char VersionNotice[] = "v.1.0";
inline constexpr char AuthorName[] = "Ivo Quenbar";
// The default extensions of the source and the listing.
inline constexpr char SourceDefaultExt[] = ".PAS";
inline constexpr char ListingDefaultExt[] = ".QRF";

inline std::string SourceName;   // the source file, as opened
inline std::string ListingName;  // the listing file, as created
// The listing name composed at the start of the latest pass of file
// selection: the name editor's first text, and the name an empty answer
// stands for.
inline std::string OfferedName;
// What file selection saw at the listing's name: the listing replaces
// nothing else.
inline Console::ListingExpectation ListingExpected;

// What the listing phase leaves for the report phase: set once, where the
// report phase begins, from the listing phase's result (EnterReportPhase,
// report.h); put back by ResetRunState. The counters are 32 bits wide: a
// source of more than 65,535 lines is numbered on, never wrapped.
inline uint32_t LineNo = 0;       // the last line's number
inline uint32_t PageNo = 0;       // the last page's number
inline uint32_t PageLine = 0;     // the lines on the last page (a full page when there are none)
inline uint32_t TotalLines = 0;   // the lines listed
inline uint32_t TotalPages = 0;   // the pages they fill
inline uint8_t ScanState = 0;     // the scanner's state at the source's end (scanner.h)
inline uint16_t MaxIdentLen = 0;  // the greatest key length among the identifiers (0 to 20)

inline constexpr uint32_t LinesPerPage = 60;

// The two files of the run.
inline Console::TextFile Source;
inline Console::TextFile Listing;

}  // namespace Qrf
