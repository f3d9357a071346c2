// The run driver's console side: the banner, the progress line, and the two
// ways a run ends, Finish and Abort. The job itself is job.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/textfile.h"

namespace Qrf {

// Codes of Abort; the exit status is the low 8 bits (255, 254, 253, 252,
// 251, 250, 249).
inline constexpr int16_t AbortNoArguments = -1;
inline constexpr int16_t AbortSourceMissing = -2;
inline constexpr int16_t AbortUserBreak = -3;
inline constexpr int16_t AbortIoFailure = -4;
inline constexpr int16_t AbortSourceTooLong = -5;
// A wrong command line (cmdline.h); ends the run before the console starts.
inline constexpr int16_t AbortUsage = -6;
// The print spooler missing or failing (--print); the listing is kept and
// the run goes on.
inline constexpr int16_t AbortPrintFailure = -7;

// The code of the first failure that did not end the run (a source of many
// that was not found, a listing the spooler did not take); 0 while there is none. Finish and Abort
// end the process with it when it is set, so a run of many sources ends with the status of its
// first failure.
int16_t FirstFailure();
void NoteFailure(int16_t code);
void ResetFailures();

// A failure that does not end the run: "QRF Error : " over the rest of the
// console line, `before`, the file name `name` (its control bytes shown as
// glyphs) and `after` on that line, the error tone, and NoteFailure(code).
void ReportFailure(int16_t code, std::string_view before, std::string_view name,
                   std::string_view after);

// "QRF", a blank and `message` on a line of their own, then the end of the
// process with `code` (or FirstFailure when one was noted).
[[noreturn]] void Finish(int16_t code, std::string_view message);

// The error report: "QRF Error : " over the rest of the console line, the
// text for `code` (the usage screen for -1, the not-found line naming `name`
// for -2, "User Break." for -3), the error tone, and Finish with "Aborted.".
[[noreturn]] void Abort(int16_t code, std::string_view name);

// Abort with code -4 for a failed read of the source or write of the
// listing: "Read error on "NAME": <the host's reason>." (or "Write error").
[[noreturn]] void AbortIo(const Console::TextFile& file);

// Abort with code -5 for a source of more lines than a line number holds:
// "Source "NAME" has more than 4294967295 lines.".
[[noreturn]] void AbortTooManyLines();

// The error tone: 50 Hz for 50 ms.
void Beep();

// An empty line, then "QRF v.1.0 Ivo Quenbar - TP55 Source Cross Referencer.".
void WriteBanner();

// The progress line: "Processing: Line <line> (Page <page>)" and a carriage
// return alone, so the next one overwrites it. Only on a terminal: a plain
// stream (a pipe, a file, a log) holds whole lines only.
void ShowProgress(uint32_t line, uint32_t page);

}  // namespace Qrf
