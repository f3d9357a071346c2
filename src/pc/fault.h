// The run-time error of the PC program: the end for a condition that
// correct use never meets.
#pragma once

#include <string_view>

namespace Pc {

// Ends the process with "Runtime error <number> at <place>." and the status
// `number` (201 a value out of range, 202 stack overflow, 203 memory
// exhausted), through the end the host installed; without one, the report
// goes to standard output as it is.
[[noreturn]] void RunError(int number, std::string_view place);

// The host's end for a run-time error: it gives the terminal back, removes
// unfinished files, writes the report and ends the process. The console
// installs it; `nullptr` restores the bare report.
using RunErrorEnd = void (*)(int number, std::string_view place);
void SetRunErrorEnd(RunErrorEnd end);

}  // namespace Pc
