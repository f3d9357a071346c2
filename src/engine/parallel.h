// The run in several threads: the source cut into chunks at line starts,
// each chunk listed and indexed by a thread of its own, the report written
// by several threads in ranges of keys. Its listing is byte for byte that
// of the run in one thread (ListingPhase and ReportPhase), which stays the
// reference: the tests compare the two on every kind of chunk boundary.
//
// The steps of a run in threads: the source is cut into chunks at line
// starts; a first pass surveys every chunk (in parallel), counting its line
// ends and running the scanner's state machine from every state a line can
// begin in, in step, until the runs meet; each chunk is then placed: its
// start state follows from state 0 at the source's start, its first line
// number and the place of its listing from sums over the chunks before it.
// Where the listing is written with positioned writes, the first chunk (a
// larger share) is listed at once while the others survey the chunks before
// the last, each of those only counting its line ends where the states run
// from its last 64 KiB meet by its end; the last chunk is never surveyed.
// The second pass lists each chunk into its place in the listing (written
// there with large positioned writes, or into windows of the file mapped
// into memory where that was measured to pay: console/positioned.h), and
// enters its identifiers into the chunk's own table. The report merges the chunks' sorted keys,
// each thread a range of keys: the ranges are sized, then written into their places, and the header
// and trailer framed around them.
//
// The source is read in pieces (never held whole). The file system's room
// for the listing is checked before it is written (with positioned writes
// once the surveys are in, the last chunk's listing counted as its source's
// size; without the room the listing is emptied again and the run in one
// thread does the work), and for the report before the report.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/positioned.h"
#include "engine/crew.h"

namespace Qrf {

struct ParallelSettings {
  // 0: as many as the process has processors, but no more than one for
  // each 512 KiB of source.
  unsigned threads = 0;
  // Below this size of source the run stays in one thread: measured,
  // fifteen threads cost more than they save below about 2 MB, two below
  // about 3 MB (bench/NOTES.md).
  uint64_t minimumSize = 4u << 20;
  // Test seam: where chunks are cut (each cut moves on to the next line
  // start); empty: in equal shares, one chunk per thread.
  std::vector<uint64_t> cuts;
  // Test seam: how the listing is written; empty: the way
  // Console::TextBestWriteWay chooses for the file and the threads.
  std::optional<Console::TextWriteWay> way;
};

// The crew of a run in threads: `size` threads that take none of the
// signals meant for the process (Ctrl-Break, stops), so that the handlers
// run on the main thread, whose checks act on them.
Crew StartCrew(unsigned size);

// Lists Source into Listing and appends the report, in several threads.
// False, with nothing read or written, where the run does not suit: a
// source or listing that is not a regular file, a source below the minimum
// size, a single processor, a file system without the room. False too, the
// listing emptied again, where the threads cannot get their memory: the run
// in one thread, which needs far less, then does the work. A failed read or
// write ends the run through AbortIo.
bool ParallelJob(const ParallelSettings& settings);

}  // namespace Qrf
