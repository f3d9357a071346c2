// The run over the sources the command line names: one source as the
// program always listed it, or many (--each, a wildcard specification),
// each with the dialogue of a single run between the one banner before and
// the one closing line after.
#pragma once

namespace Qrf {

// Lists every source the names stand for and ends the run. One source: its
// file selection, its listing, "QRF Completed." (a missing source or an
// Escape ends the run through Abort, as always). Many: each source in turn,
// in the order of the names and, for a wildcard specification, of its files;
// a source not found is reported and the next one listed; Escape, Ctrl-Break
// and a failed read or write end the whole run, the listings already made
// staying. The closing line is "QRF Completed." when a listing was made, else
// "QRF Aborted."; the exit status is that of the first failure, 0 when there
// was none.
[[noreturn]] void ListSources();

}  // namespace Qrf
