#include "engine/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "console/con.h"
#include "console/files.h"
#include "console/positioned.h"
#include "console/process.h"
#include "console/processors.h"
#include "console/textfile.h"
#include "engine/crew.h"
#include "engine/driver.h"
#include "engine/index.h"
#include "engine/keyfilter.h"
#include "engine/report.h"
#include "engine/runstate.h"
#include "engine/scanner.h"

namespace Qrf {
namespace {

constexpr size_t PieceSize = 128 * 1024;           // what a thread reads of the source at a time
constexpr size_t WindowSize = 2u << 20;            // of the listing, mapped at a time
constexpr size_t OutBufferSize = 64 * 1024;        // copied into a mapped window at a time
constexpr size_t PositionedBufferSize = 1u << 20;  // written at its place at a time
constexpr uint64_t ThreadShare = 512 * 1024;       // the least source a thread is started for
// Where the first chunk is listed while the others are surveyed, each later
// chunk's share of the source against the first's (the first is listed
// meanwhile: see ThreadedRun::SurveyWhileListing), in tenths.
constexpr unsigned LaterShareTenths = 9;

// The states a line can begin in (never inside an identifier).
constexpr uint8_t LineStartStates[] = {ScanText,       ScanString,       ScanBraceComment,
                                       ScanAfterParen, ScanParenComment, ScanCommentStar};
constexpr size_t StateCount = sizeof LineStartStates;

// What went wrong in a thread; the main thread reports it when all have ended.
struct Trouble {
  bool noMemory = false;
  int readError = 0;
  int writeError = 0;
  bool changed = false;  // the source is not what the survey found
};

// A buffer from malloc, never from the new handler (which would end the
// process from a worker thread).
struct Buffer {
  unsigned char* data = nullptr;
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { std::free(data); }
  void Free() {
    std::free(data);
    data = nullptr;
  }
  bool Allocate(size_t size) {
    data = static_cast<unsigned char*>(std::malloc(size));
    if (!data) return false;
    // Written before it is read, as the index's table is.
    asm volatile("" : : "r"(data) : "memory");
    std::memset(data, 0, size);
    return true;
  }
};

struct Chunk {
  uint64_t start = 0, end = 0;  // bytes of the source
  // The survey.
  uint64_t stopAt = 0;  // `end`, or the first 26
  bool hasEof = false;
  uint64_t lineEnds = 0, lineEndBytes = 0;
  bool openTail = false;  // bytes behind its last line end
  uint8_t endState[7] = {};
  // What follows from the chunks before it.
  uint8_t startState = ScanText;
  uint64_t firstLine = 0;  // lines before it
  uint64_t lines = 0;
  uint64_t listingOffset = 0, listingSize = 0;
  // Its index, then its keys in order.
  IdentTable table{IdentTable::OnNoMemory::Note};
  std::span<const SortedKey> keys;  // in the table's slots
  std::vector<SortedKey> shown;     // with a report filter: the keys it shows
  Trouble trouble;
  Trouble surveyTrouble;  // of its survey, where that runs while it is listed
  // As listed, where that was not known before (the first chunk listed
  // while it is surveyed, the last never surveyed).
  uint64_t listedLines = 0, listedSize = 0;
  uint8_t listedState = ScanText;  // at its end
  bool tooManyLines = false;
};

// The bytes of a part of the listing, written through a buffer at their
// place in the file: each buffer with one positioned write, or copied into
// windows of the mapped file (the way TextBestWriteWay chose for the run).
// It never writes outside [next, end).
struct PlacedOut {
  Console::TextWriteWay way = Console::TextWriteWay::Positioned;
  uint64_t next = 0, end = 0;
  Console::TextWindow window;
  uint64_t windowStart = 0, windowEnd = 0;
  bool overflow = false;
  int error = 0;
  Buffer buffer;
  size_t bufferSize = 0;
  PlacedOut() = default;
  PlacedOut(const PlacedOut&) = delete;
  PlacedOut& operator=(const PlacedOut&) = delete;
  ~PlacedOut() { Console::TextUnmapWindow(window); }
};

// The buffer's size for each way: a positioned write pays for itself the
// larger it is; a copy into the mapping comes from a buffer that stays in
// the processor's cache.
size_t BufferSizeFor(Console::TextWriteWay way) {
  return way == Console::TextWriteWay::Positioned ? PositionedBufferSize : OutBufferSize;
}

void WriteMapped(PlacedOut& m, const unsigned char* p, size_t count) {
  while (count > 0 && !m.error) {
    if (m.next >= m.windowEnd) {
      Console::TextUnmapWindow(m.window);
      m.windowStart = m.next;
      m.windowEnd = std::min(m.end, m.next + WindowSize);
      m.error = Console::TextMapWindow(Listing, m.windowStart,
                                       static_cast<size_t>(m.windowEnd - m.windowStart), m.window);
      if (m.error) break;
    }
    const size_t part = std::min(count, static_cast<size_t>(m.windowEnd - m.next));
    std::memcpy(m.window.Data + (m.next - m.windowStart), p, part);
    m.next += part;
    p += part;
    count -= part;
  }
}

void FlushPlaced(ListingOut& out) {
  PlacedOut& m = *static_cast<PlacedOut*>(out.target);
  const unsigned char* p = out.start;
  size_t count = static_cast<size_t>(out.pos - out.start);
  out.pos = out.start;
  if (count > m.end - m.next) {
    m.overflow = true;
    count = static_cast<size_t>(m.end - m.next);
  }
  if (m.error || count == 0) return;
  if (m.way == Console::TextWriteWay::Mapped) {
    WriteMapped(m, p, count);
  } else if (!(m.error = Console::TextWriteAt(Listing, m.next, p, count))) {
    m.next += count;
  }
}

// A ListingOut for [offset, offset + size) of the listing, written the way
// `way`; false without memory.
bool StartPlaced(PlacedOut& m, Console::TextWriteWay way, uint64_t offset, uint64_t size,
                 ListingOut& out) {
  const size_t bufferSize = BufferSizeFor(way);
  if (m.bufferSize != bufferSize) {
    m.buffer.Free();
    m.bufferSize = 0;
    if (!m.buffer.Allocate(bufferSize + OutSlack)) return false;
    m.bufferSize = bufferSize;
  }
  m.way = way;
  m.next = m.windowStart = m.windowEnd = offset;
  m.end = offset + size;
  m.overflow = false;
  m.error = 0;
  out.start = out.pos = m.buffer.data;
  out.limit = m.buffer.data + bufferSize;
  out.flush = FlushPlaced;
  out.target = &m;
  return true;
}

// Writes what is held and gives the window back; false when not exactly the
// part's bytes were written (with the reason in `trouble`), or with `open`
// (a part whose size was not known) when not all were.
bool EndPlaced(PlacedOut& m, ListingOut& out, Trouble& trouble, bool open = false) {
  FlushPlaced(out);
  Console::TextUnmapWindow(m.window);
  if (m.error == ENOMEM && m.way == Console::TextWriteWay::Mapped) {
    trouble.noMemory = true;  // no address space for the window
    return false;
  }
  if (m.error) {
    trouble.writeError = m.error;
    return false;
  }
  if (m.overflow || (!open && m.next != m.end)) {
    trouble.changed = true;
    return false;
  }
  return true;
}

// Reads [from, to) of the source in pieces into `buffer` (PieceSize and
// ScanReadSlack bytes) and hands each to `use(piece, pieceEnd, offset)`,
// which returns false to stop.
template <class Use>
void ReadPieces(uint64_t from, uint64_t to, Buffer& buffer, Trouble& trouble, Use use) {
  for (uint64_t at = from; at < to;) {
    int error = 0;
    const long n =
        Console::TextReadAt(Source, at, buffer.data,
                            static_cast<size_t>(std::min<uint64_t>(PieceSize, to - at)), error);
    if (n < 0) {
      trouble.readError = error;
      return;
    }
    if (n == 0) {
      trouble.changed = true;  // shorter than it was
      return;
    }
    if (!use(buffer.data, buffer.data + n, at)) return;
    at += static_cast<uint64_t>(n);
  }
}

// The first pass over a chunk: its line ends, where a 26 ends the source,
// and the state at its end for each state at its start.
void Survey(Chunk& c, Buffer& buffer, Trouble& trouble) {
  SurveyCounts counts;
  uint64_t lastEnd = 0;
  bool anyEnd = false;
  c.stopAt = c.end;
  ReadPieces(c.start, c.end, buffer, trouble,
             [&](const unsigned char* p, const unsigned char* end, uint64_t offset) {
               SurveySpan(p, end, counts);
               if (counts.lastEnd) {
                 lastEnd = offset + static_cast<uint64_t>(counts.lastEnd - p);
                 anyEnd = true;
                 counts.lastEnd = nullptr;
               }
               if (counts.eof) {
                 c.hasEof = true;
                 c.stopAt = offset + static_cast<uint64_t>(counts.eof - p);
                 return false;
               }
               return true;
             });
  c.lineEnds = counts.returns + counts.feeds - counts.pairs;
  c.lineEndBytes = counts.returns + counts.feeds;
  c.openTail = anyEnd ? lastEnd + 1 < c.stopAt : c.stopAt > c.start;
  for (size_t i = 0; i < StateCount; ++i) c.endState[LineStartStates[i]] = counts.runs[i];
}

// The bytes of the number fields of lines `first` to `last`.
uint64_t FieldBytes(uint64_t first, uint64_t last) {
  uint64_t total = 0, low = 1;
  for (uint64_t digits = 1; digits <= 20 && low <= last; ++digits, low *= 10) {
    const uint64_t high = low * 10 - 1;
    const uint64_t from = std::max(first, low), to = std::min(last, high);
    if (from <= to) total += (to - from + 1) * (std::max<uint64_t>(digits, 6) + 1);
  }
  return total;
}

// The second pass over a chunk: its listing into its place, its
// identifiers into its table, then its keys in order. A chunk not `surveyed`
// (its end, lines and listing's size not known) is listed up to its end or
// its 26, and what it was is noted as listed; it stops early when `stop`.
void ListChunk(Chunk& c, Buffer& buffer, PlacedOut& placed, Console::TextWriteWay way,
               std::atomic<uint64_t>& linesDone, bool surveyed = true,
               const std::atomic<bool>* stop = nullptr) {
  IdentText ident;
  ScanCursor cursor;
  cursor.index = &c.table;
  cursor.ident = &ident;
  cursor.state = c.startState;
  StartScan(cursor, static_cast<uint32_t>(c.firstLine + 1));
  ListingOut out;
  cursor.out = &out;
  if (!StartPlaced(placed, way, c.listingOffset,
                   surveyed ? c.listingSize : UINT64_MAX - c.listingOffset, out)) {
    c.trouble.noMemory = true;
    return;
  }
  uint64_t counted = c.firstLine;
  ReadPieces(c.start, surveyed ? c.stopAt : c.end, buffer, c.trouble,
             [&](const unsigned char* p, const unsigned char* end, uint64_t) {
               ScanSpan(cursor, p, end);
               linesDone.fetch_add(cursor.line - counted, std::memory_order_relaxed);
               counted = cursor.line;
               return !placed.error && !c.table.Failed() && !cursor.ended &&
                      !(stop && stop->load(std::memory_order_relaxed));
             });
  FinishScan(cursor);
  const bool written = EndPlaced(placed, out, c.trouble, !surveyed);
  if (c.table.Failed()) c.trouble.noMemory = true;
  if (!written || c.trouble.readError || c.trouble.noMemory) return;
  if (!surveyed) {
    c.listedLines = cursor.line - c.firstLine;
    c.listedSize = placed.next - c.listingOffset;
    c.listedState = cursor.state;
    c.tooManyLines = cursor.tooManyLines;
  } else if (cursor.line != c.firstLine + c.lines || cursor.tooManyLines) {
    c.trouble.changed = true;
    return;
  }
  c.keys = c.table.TakeSortedKeys();
}

// What the main thread does while the crew works: it acts on Ctrl-Break.
void CheckBreakWhileWaiting() {
  try {
    Console::CheckBreak();
  } catch (...) {
    // Out of memory for the console's text: the next check may fare better.
  }
}

// The first line start at or after `offset`; `size` when there is none.
uint64_t LineStartFrom(uint64_t offset, uint64_t size, Buffer& buffer, Trouble& trouble) {
  if (offset == 0 || offset >= size) return std::min(offset, size);
  // A line starts behind a LF, and behind a CR that no LF follows.
  uint64_t at = offset - 1;
  while (at < size) {
    int error = 0;
    const long n =
        Console::TextReadAt(Source, at, buffer.data,
                            static_cast<size_t>(std::min<uint64_t>(PieceSize, size - at)), error);
    if (n <= 0) {
      if (n < 0) trouble.readError = error;
      return size;
    }
    for (long i = 0; i + 1 < n; ++i) {
      const unsigned char c = buffer.data[i];
      if (c == 10 || (c == 13 && buffer.data[i + 1] != 10))
        return at + static_cast<uint64_t>(i) + 1;
    }
    const unsigned char last = buffer.data[n - 1];
    if (at + static_cast<uint64_t>(n) == size) return size;
    if (last == 10) return at + static_cast<uint64_t>(n);
    // A CR: what follows it decides, so it is read again with what follows
    // (unless it was all that was read: then any later line start will do).
    at += static_cast<uint64_t>(n) - (last == 13 && n > 1 ? 1 : 0);
  }
  return size;
}

// The CRs, LFs and CR LF pairs of [p, end), 16 bytes at a time (each
// lane's counts kept in a byte for up to 255 steps).
void CountLineEnds(const unsigned char* p, const unsigned char* end, uint64_t& returns,
                   uint64_t& feeds, uint64_t& pairs) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  constexpr size_t Lanes = sizeof(Bytes);
  while (static_cast<size_t>(end - p) > Lanes) {
    const size_t steps = std::min<size_t>(255, (static_cast<size_t>(end - p) - 1) / Lanes);
    Bytes r = {}, f = {}, rf = {};
    for (size_t k = 0; k < steps; ++k, p += Lanes) {
      Bytes here, next;
      std::memcpy(&here, p, Lanes);
      std::memcpy(&next, p + 1, Lanes);
      const Bytes cr = reinterpret_cast<Bytes>(here == 13);
      r -= cr;
      f -= reinterpret_cast<Bytes>(here == 10);
      rf -= cr & reinterpret_cast<Bytes>(next == 10);
    }
    for (size_t i = 0; i < Lanes; ++i) {
      returns += r[i];
      feeds += f[i];
      pairs += rf[i];
    }
  }
  for (; p < end; ++p) {
    returns += *p == 13;
    feeds += *p == 10;
    pairs += *p == 13 && p + 1 < end && p[1] == 10;
  }
}

// The index of `state` among LineStartStates; StateCount for none.
size_t LineStartIndex(uint8_t state) {
  size_t i = 0;
  while (i < StateCount && LineStartStates[i] != state) ++i;
  return i;
}

// A cheaper survey of a chunk that is not the last (so it ends at a line
// start): its line ends counted, and its end state found from its end
// backwards. Stretches of growing size, each ending at a line start where
// the one after it begins, are surveyed one at a time, and what each does
// to every state a line can begin in is composed with what the stretches
// after it do, until every state leads to the same one by the chunk's end;
// a chunk gone through to its start that way is surveyed whole. Comments of
// one kind may be closed only megabytes before a chunk's end, so a stretch
// of fixed size would often tell nothing. False (nothing learnt) where a 26
// is in the chunk: then it takes the whole survey.
bool QuickSurvey(Chunk& c, Buffer& buffer, Trouble& trouble) {
  constexpr uint64_t FirstStretch = 64 * 1024;
  uint64_t returns = 0, feeds = 0, pairs = 0;
  bool afterReturn = false, eof = false;
  Trouble seen;
  ReadPieces(c.start, c.end, buffer, seen,
             [&](const unsigned char* p, const unsigned char* end, uint64_t) {
               const auto n = static_cast<size_t>(end - p);
               if (std::memchr(p, 26, n)) {
                 eof = true;
                 return false;
               }
               if (afterReturn && p[0] == 10) ++pairs;
               CountLineEnds(p, end, returns, feeds, pairs);
               afterReturn = end[-1] == 13;
               return true;
             });
  if (eof) return false;
  if (seen.readError || seen.changed) {
    trouble = seen;
    return true;
  }
  // toEnd[i]: the state at the chunk's end after LineStartStates[i] at `at`.
  uint8_t toEnd[StateCount];
  std::copy(std::begin(LineStartStates), std::end(LineStartStates), toEnd);
  uint64_t at = c.end;
  for (uint64_t stretch = FirstStretch; at > c.start; stretch *= 2) {
    const uint64_t back = std::min(at - c.start, stretch);
    const uint64_t from = LineStartFrom(at - back, at, buffer, seen);
    if (seen.readError || seen.changed) {
      trouble = seen;
      return true;
    }
    if (from >= at) {
      // No line starts there: a longer stretch, unless not even the
      // chunk's start is one any more (the source changed meanwhile).
      if (back == at - c.start) return false;
      continue;
    }
    SurveyCounts counts;
    ReadPieces(from, at, buffer, seen,
               [&](const unsigned char* p, const unsigned char* end, uint64_t) {
                 SurveySpan(p, end, counts);
                 return true;
               });
    if (seen.readError || seen.changed) {
      trouble = seen;
      return true;
    }
    if (counts.eof) return false;  // a 26 where the count found none: changed
    uint8_t composed[StateCount];
    for (size_t i = 0; i < StateCount; ++i) {
      const size_t next = LineStartIndex(counts.runs[i]);
      if (next == StateCount) return false;
      composed[i] = toEnd[next];
    }
    std::copy(std::begin(composed), std::end(composed), toEnd);
    at = from;
    if (std::all_of(toEnd, toEnd + StateCount, [&](uint8_t s) { return s == toEnd[0]; })) break;
  }
  c.stopAt = c.end;
  c.hasEof = false;
  c.lineEnds = returns + feeds - pairs;
  c.lineEndBytes = returns + feeds;
  c.openTail = false;
  for (size_t i = 0; i < StateCount; ++i) c.endState[LineStartStates[i]] = toEnd[i];
  return true;
}

enum class Outcome { NotSuited, Done, NoMemory, ReadError, WriteError, TooManyLines };

struct Result {
  Outcome outcome = Outcome::NotSuited;
  int error = 0;
};

Result Fail(Outcome outcome, int error = 0) {
  return {outcome, error};
}

bool Ends(const Result& result) {
  return result.outcome != Outcome::Done;
}

// The first trouble of the chunks, as a result.
bool Troubled(const std::vector<std::unique_ptr<Chunk>>& chunks, Result& result) {
  for (const auto& c : chunks) {
    Trouble t = c->trouble;
    const Trouble& s = c->surveyTrouble;
    t.readError = t.readError ? t.readError : s.readError;
    t.noMemory |= s.noMemory;
    t.changed |= s.changed;
    if (t.readError)
      result = Fail(Outcome::ReadError, t.readError);
    else if (t.writeError)
      result = Fail(Outcome::WriteError, t.writeError);
    else if (t.noMemory)
      result = Fail(Outcome::NoMemory);
    else if (t.changed)
      result = Fail(Outcome::ReadError, Console::ReasonSourceChanged);
    else
      continue;
    return true;
  }
  return false;
}

// The keys of all chunks in ranges, for the report's threads: range r holds
// the keys from bounds[r][t] to bounds[r + 1][t] of chunk t.
std::vector<std::vector<size_t>> KeyRanges(const std::vector<std::unique_ptr<Chunk>>& chunks,
                                           size_t rangeCount) {
  std::vector<SortedKey> samples;
  for (const auto& c : chunks) {
    const size_t n = c->keys.size();
    if (n == 0) continue;
    for (size_t j = 1; j < rangeCount; ++j) samples.push_back(c->keys[j * n / rangeCount]);
  }
  std::sort(samples.begin(), samples.end());
  std::vector<SortedKey> splitters;
  for (size_t j = 1; j < rangeCount && !samples.empty(); ++j) {
    const SortedKey& s = samples[j * samples.size() / rangeCount];
    if (splitters.empty() || splitters.back() < s) splitters.push_back(s);
  }
  std::vector<std::vector<size_t>> bounds(splitters.size() + 2,
                                          std::vector<size_t>(chunks.size(), 0));
  for (size_t t = 0; t < chunks.size(); ++t) {
    const auto& keys = chunks[t]->keys;
    for (size_t r = 0; r < splitters.size(); ++r)
      bounds[r + 1][t] = static_cast<size_t>(
          std::lower_bound(keys.begin(), keys.end(), splitters[r]) - keys.begin());
    bounds[splitters.size() + 1][t] = keys.size();
  }
  return bounds;
}

// Goes through the keys of one range in order, merged over the chunks:
// `entry(group, count)` for each distinct key, with the chunks that hold it
// (in source order) as pointers to their keys.
template <class Entry>
void MergeRange(const std::vector<std::unique_ptr<Chunk>>& chunks, const std::vector<size_t>& from,
                const std::vector<size_t>& to, Entry entry) {
  const size_t n = chunks.size();
  std::vector<size_t> at(from);
  std::vector<const SortedKey*> group(n);
  constexpr size_t Ahead = 8;
  for (;;) {
    const SortedKey* least = nullptr;
    for (size_t t = 0; t < n; ++t)
      if (at[t] < to[t] && (!least || chunks[t]->keys[at[t]] < *least))
        least = &chunks[t]->keys[at[t]];
    if (!least) return;
    const SortedKey key = *least;
    size_t count = 0;
    for (size_t t = 0; t < n; ++t) {
      if (at[t] < to[t] && chunks[t]->keys[at[t]].SameKey(key)) {
        group[count++] = &chunks[t]->keys[at[t]];
        if (at[t] + Ahead < to[t]) PrefetchLines(chunks[t]->keys[at[t] + Ahead].lines);
        ++at[t];
      }
    }
    entry(group.data(), count);
  }
}

// While the chunks are listed: Ctrl-Break acted on, and on a terminal the
// whole pages listed so far shown, as the run in one thread shows them.
class ListingProgress {
 public:
  std::atomic<uint64_t> linesDone{0};
  void operator()() {
    CheckBreakWhileWaiting();
    try {
      const uint64_t done = linesDone.load(std::memory_order_relaxed);
      const auto pageStart = static_cast<uint32_t>(done / LinesPerPage * LinesPerPage);
      if (pageStart != shown_) {
        shown_ = pageStart;
        ShowProgress(pageStart, pageStart / LinesPerPage + 1);
      }
    } catch (...) {
      // Out of memory for the console's text: the next check may fare better.
    }
  }

 private:
  uint32_t shown_ = UINT32_MAX;
};

// One run in threads, in the steps that parallel.h tells of, each working on
// what the steps before it left. Each step returns Done to go on, or the
// outcome that ends the run in threads.
class ThreadedRun {
 public:
  ThreadedRun(uint64_t size, unsigned threads)
      : size_(size), threads_(threads), crew_(StartCrew(threads)) {}

  // The source cut into chunks at line starts (at `cuts`, or in equal
  // shares), each with its own buffers; the way the listing is written
  // (`way`, or the best for the file and the chunks).
  Result Cut(const std::vector<uint64_t>& cuts, std::optional<Console::TextWriteWay> way);
  // The first pass: each chunk's line ends and its end state for every
  // state a line can begin in. Nothing behind a 26 counts, not even a
  // failure to read it.
  Result SurveyChunks();
  // What each chunk learns from those before it: its start state, its first
  // line and its place in the listing; the listing sized for them all.
  Result Place();
  // The second pass: each chunk listed into its place and indexed.
  Result ListChunks();
  // The three steps above in one pass, for a listing written with
  // positioned writes (which need no file sized first): the first chunk is
  // listed at once while the other threads survey the chunks before the
  // last; each later chunk is listed once they all have been placed. The
  // last chunk is never surveyed: its lines and listing's size are what
  // its listing finds. False (not run) where it does not suit.
  bool SuitsSurveyWhileListing() const;
  Result SurveyWhileListing();
  // What the listing phase leaves for the report phase.
  const ListingResult& Listed() const { return listed_; }
  // The report's keys in ranges, and the bytes of each range's entries; the
  // listing sized for the whole report.
  Result SizeRanges();
  // Each range's entries into its place.
  Result WriteRanges();
  // The report's header and trailer around the entries.
  Result Frame();

 private:
  // Each chunk from `from` to `count` placed after those before it (from
  // state `state`, `lines_` lines and `listingSize_` bytes of listing).
  Result PlaceChunks(size_t from, size_t count, uint8_t state);
  // The listing phase's results, once every chunk is listed.
  Result EndListing();

  const uint64_t size_;
  const unsigned threads_;
  Crew crew_;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<Buffer> buffers_;  // one for each chunk
  std::vector<PlacedOut> outs_;  // one for each chunk and each thread
  Console::TextWriteWay way_ = Console::TextWriteWay::Positioned;  // of writing the listing
  std::vector<Trouble> troubles_;  // one for each thread of the report
  uint8_t endState_ = ScanText;    // at the source's end
  uint64_t lines_ = 0, listingSize_ = 0;
  ListingResult listed_;
  std::vector<std::vector<size_t>> bounds_;  // of the key ranges (KeyRanges)
  std::vector<uint64_t> rangeOffset_;        // where each range goes, and the trailer
  std::string header_, trailer_;
};

Result ThreadedRun::Cut(const std::vector<uint64_t>& givenCuts,
                        std::optional<Console::TextWriteWay> way) {
  Buffer probe;
  if (!probe.Allocate(PieceSize + ScanReadSlack)) return Fail(Outcome::NoMemory);
  std::vector<uint64_t> cuts = givenCuts;
  if (cuts.empty()) {
    // Listed while the others are surveyed, the first chunk takes more.
    const bool early = (way ? *way : Console::TextBestWriteWay(Listing, threads_)) ==
                       Console::TextWriteWay::Positioned;
    const uint64_t later = early ? LaterShareTenths : 10;
    const uint64_t whole = 10 + (threads_ - 1) * later;
    for (unsigned k = 1; k < threads_; ++k)
      cuts.push_back(static_cast<uint64_t>(static_cast<unsigned __int128>(size_) *
                                           (10 + (k - 1) * later) / whole));
  }
  Trouble finding;
  uint64_t start = 0;
  for (uint64_t cut : cuts) {
    const uint64_t at = LineStartFrom(std::max(cut, start), size_, probe, finding);
    if (finding.readError) return Fail(Outcome::ReadError, finding.readError);
    if (at <= start || at >= size_) continue;
    chunks_.push_back(std::make_unique<Chunk>());
    chunks_.back()->start = start;
    chunks_.back()->end = at;
    start = at;
  }
  chunks_.push_back(std::make_unique<Chunk>());
  chunks_.back()->start = start;
  chunks_.back()->end = size_;

  buffers_ = std::vector<Buffer>(chunks_.size());
  for (Buffer& b : buffers_)
    if (!b.Allocate(PieceSize + ScanReadSlack)) return Fail(Outcome::NoMemory);
  outs_ = std::vector<PlacedOut>(std::max<size_t>(chunks_.size(), threads_));
  way_ = way ? *way : Console::TextBestWriteWay(Listing, static_cast<unsigned>(chunks_.size()));
  return {Outcome::Done};
}

bool ThreadedRun::SuitsSurveyWhileListing() const {
  if (way_ != Console::TextWriteWay::Positioned || chunks_.size() < 2) return false;
  // A source that a 26 ends at once has no line: left to the steps one by one.
  int error = 0;
  return Console::TextReadAt(Source, 0, buffers_[0].data, 1, error) == 1 &&
         buffers_[0].data[0] != 26;
}

Result ThreadedRun::SurveyWhileListing() {
  const size_t n = chunks_.size();
  ListingProgress progress;
  ShowProgress(0, 1);
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable placedOrNot;
  size_t surveysLeft = n - 1;
  bool placed = false;
  // Set before `placed`, by the survey that ends last.
  Result placing{Outcome::Done};
  size_t live = n;  // the chunks up to the first 26
  uint64_t firstLines = 0, firstSize = 0;
  // The chunks placed from the surveys of all but the last; the first
  // chunk's own fields are its listing's, which has begun.
  const auto place = [&]() -> Result {
    for (size_t i = 0; i + 1 < n; ++i) {
      const Trouble& t = chunks_[i]->surveyTrouble;
      if (t.readError) return Fail(Outcome::ReadError, t.readError);
      if (t.noMemory) return Fail(Outcome::NoMemory);
      if (t.changed) return Fail(Outcome::ReadError, Console::ReasonSourceChanged);
      if (chunks_[i]->hasEof) {
        live = i + 1;
        break;
      }
    }
    const Chunk& first = *chunks_[0];
    firstLines = first.lineEnds + (first.hasEof && first.openTail ? 1 : 0);
    firstSize = (first.stopAt - first.start - first.lineEndBytes) + 2 * firstLines +
                FieldBytes(1, firstLines);
    lines_ = firstLines;
    listingSize_ = firstSize;
    if (lines_ > UINT32_MAX) return Fail(Outcome::TooManyLines);
    if (Result result = PlaceChunks(1, std::min(live, n - 1), first.endState[ScanText]);
        Ends(result))
      return result;
    uint64_t unsurveyed = 0;
    if (live == n) {
      Chunk& last = *chunks_[n - 1];
      if (lines_ >= UINT32_MAX) return Fail(Outcome::TooManyLines);
      last.startState = endState_;
      last.firstLine = lines_;
      last.listingOffset = listingSize_;
      unsurveyed = last.end - last.start;
    }
    // The last chunk's listing is at least about its source's size.
    if (!Console::TextHasRoomFor(Listing, listingSize_ + unsurveyed)) return {};
    return {Outcome::Done};
  };
  crew_.Run(
      static_cast<unsigned>(2 * n - 1),
      [&](unsigned task) {
        if (task == 0) {
          try {
            ListChunk(*chunks_[0], buffers_[0], outs_[0], way_, progress.linesDone, false, &stop);
          } catch (...) {
            chunks_[0]->trouble.noMemory = true;
          }
          return;
        }
        if (task < n) {
          // Survey of chunk task - 1, in the buffer of the chunk after it,
          // which is listed only once all are placed.
          Chunk& c = *chunks_[task - 1];
          if (!QuickSurvey(c, buffers_[task], c.surveyTrouble))
            Survey(c, buffers_[task], c.surveyTrouble);
          std::unique_lock<std::mutex> lock(mutex);
          if (--surveysLeft > 0) return;
          lock.unlock();
          Result result;
          try {
            result = place();
          } catch (...) {
            result = Fail(Outcome::NoMemory);
          }
          if (Ends(result)) stop = true;
          lock.lock();
          placing = result;
          placed = true;
          placedOrNot.notify_all();
          return;
        }
        const size_t k = task - n + 1;
        {
          std::unique_lock<std::mutex> lock(mutex);
          placedOrNot.wait(lock, [&] { return placed; });
          if (Ends(placing) || k >= live) return;
        }
        try {
          ListChunk(*chunks_[k], buffers_[k], outs_[k], way_, progress.linesDone, k + 1 < n, &stop);
        } catch (...) {
          chunks_[k]->trouble.noMemory = true;
        }
      },
      [&] { progress(); });
  if (Ends(placing)) {
    if (placing.outcome != Outcome::NotSuited) return placing;
    // Nothing written counts: the run in one thread starts afresh.
    if (int error = Console::TextSetSize(Listing, 0)) return Fail(Outcome::WriteError, error);
    return {};
  }
  chunks_.resize(live);
  Result result{Outcome::Done};
  if (Troubled(chunks_, result)) return result;
  const Chunk& first = *chunks_[0];
  if (first.listedLines != firstLines || first.listedSize != firstSize)
    return Fail(Outcome::ReadError, Console::ReasonSourceChanged);
  if (live == 1) endState_ = first.endState[ScanText];
  if (live == n) {
    const Chunk& last = *chunks_[n - 1];
    lines_ += last.listedLines;
    if (lines_ > UINT32_MAX || last.tooManyLines) return Fail(Outcome::TooManyLines);
    listingSize_ += last.listedSize;
    endState_ = last.listedState;
  }
  return EndListing();
}

Result ThreadedRun::SurveyChunks() {
  const size_t n = chunks_.size();
  crew_.Run(
      static_cast<unsigned>(n),
      [&](unsigned i) {
        // Every chunk but the last ends at a line start.
        if (i + 1 == n || !QuickSurvey(*chunks_[i], buffers_[i], chunks_[i]->trouble))
          Survey(*chunks_[i], buffers_[i], chunks_[i]->trouble);
      },
      CheckBreakWhileWaiting);
  for (size_t i = 0; i < chunks_.size(); ++i) {
    if (chunks_[i]->hasEof) {
      chunks_.resize(i + 1);
      break;
    }
  }
  Result result{Outcome::Done};
  Troubled(chunks_, result);
  return result;
}

Result ThreadedRun::Place() {
  if (Result result = PlaceChunks(0, chunks_.size(), ScanText); Ends(result)) return result;
  if (!Console::TextHasRoomFor(Listing, listingSize_)) return {};
  if (int error = Console::TextSetSize(Listing, listingSize_))
    return Fail(Outcome::WriteError, error);
  return {Outcome::Done};
}

Result ThreadedRun::PlaceChunks(size_t from, size_t count, uint8_t state) {
  for (size_t i = from; i < count; ++i) {
    Chunk& c = *chunks_[i];
    const bool last = c.hasEof || i + 1 == chunks_.size();
    c.startState = state;
    state = c.endState[state];
    c.firstLine = lines_;
    c.lines = c.lineEnds + (last && c.openTail ? 1 : 0);
    lines_ += c.lines;
    if (lines_ > UINT32_MAX) return Fail(Outcome::TooManyLines);
    c.listingOffset = listingSize_;
    c.listingSize = (c.stopAt - c.start - c.lineEndBytes) + 2 * c.lines +
                    FieldBytes(c.firstLine + 1, c.firstLine + c.lines);
    listingSize_ += c.listingSize;
  }
  endState_ = state;
  return {Outcome::Done};
}

Result ThreadedRun::ListChunks() {
  ListingProgress progress;
  std::atomic<uint64_t>& linesDone = progress.linesDone;
  if (lines_ > 0) ShowProgress(0, 1);
  crew_.Run(
      static_cast<unsigned>(chunks_.size()),
      [&](unsigned i) {
        try {
          ListChunk(*chunks_[i], buffers_[i], outs_[i], way_, linesDone);
        } catch (...) {
          chunks_[i]->trouble.noMemory = true;
        }
      },
      [&] { progress(); });
  return EndListing();
}

Result ThreadedRun::EndListing() {
  Result result{Outcome::Done};
  if (Troubled(chunks_, result)) return result;
  listed_.lines = static_cast<uint32_t>(lines_);
  listed_.pages = (listed_.lines + LinesPerPage - 1) / LinesPerPage;
  for (const auto& c : chunks_)
    listed_.longestKey = std::max(listed_.longestKey, c->table.MaxKeyLen());
  // As in one thread: the keys the report's filter leaves out are dropped,
  // and the column of names is as wide as the longest shown.
  if (const KeyFilter& filter = ReportFilter(); filter.Active()) {
    listed_.longestKey = 0;
    for (auto& c : chunks_) {
      c->shown = ShownKeys(c->keys, filter);
      c->keys = c->shown;
      listed_.longestKey = std::max(listed_.longestKey, LongestKey(c->keys));
    }
  }
  listed_.scanState = endState_ == ScanIdent ? uint8_t{ScanText} : endState_;
  return result;
}

Result ThreadedRun::SizeRanges() {
  bounds_ = KeyRanges(chunks_, threads_ * 4);
  const size_t ranges = bounds_.size() - 1;
  std::vector<uint64_t> rangeSize(ranges + 1, 0);
  std::atomic<size_t> nextRange{0};
  troubles_ = std::vector<Trouble>(threads_);
  crew_.Run(
      threads_,
      [&](unsigned thread) {
        try {
          for (size_t r; (r = nextRange++) < ranges;) {
            uint64_t bytes = 0;
            MergeRange(chunks_, bounds_[r], bounds_[r + 1],
                       [&](const SortedKey* const* group, size_t n) {
                         uint64_t count = 0;
                         for (size_t k = 0; k < n; ++k) count += LineReader::Count(group[k]->lines);
                         bytes += EntrySize(count);
                       });
            rangeSize[r] = bytes;
          }
        } catch (...) {
          troubles_[thread].noMemory = true;
        }
      },
      CheckBreakWhileWaiting);
  for (const Trouble& t : troubles_)
    if (t.noMemory) return Fail(Outcome::NoMemory);
  header_ = ReportHeader();
  trailer_ = ReportTrailer();
  rangeOffset_.assign(ranges + 1, 0);
  rangeOffset_[0] = listingSize_ + header_.size();
  for (size_t r = 0; r < ranges; ++r) rangeOffset_[r + 1] = rangeOffset_[r] + rangeSize[r];
  const uint64_t totalSize = rangeOffset_[ranges] + trailer_.size();
  if (!Console::TextHasRoomFor(Listing, totalSize - listingSize_))
    return Fail(Outcome::WriteError, ENOSPC);
  if (int error = Console::TextSetSize(Listing, totalSize)) return Fail(Outcome::WriteError, error);
  return {Outcome::Done};
}

Result ThreadedRun::WriteRanges() {
  const size_t ranges = bounds_.size() - 1;
  std::atomic<size_t> nextRange{0};
  crew_.Run(
      threads_,
      [&](unsigned thread) {
        Trouble& trouble = troubles_[thread];
        try {
          LineReader reader;
          ListingOut out;
          for (size_t r; (r = nextRange++) < ranges;) {
            const uint64_t bytes = rangeOffset_[r + 1] - rangeOffset_[r];
            if (!StartPlaced(outs_[thread], way_, rangeOffset_[r], bytes, out)) {
              trouble.noMemory = true;
              return;
            }
            EntryWriter writer(out);
            MergeRange(chunks_, bounds_[r], bounds_[r + 1],
                       [&](const SortedKey* const* group, size_t n) {
                         reader.Start(group[0]->lines);
                         char ident[MaxKeyLength];
                         group[0]->Ident(reader.SmallLetters(), ident);
                         writer.Begin(ident, group[0]->length);
                         for (size_t k = 0; k < n; ++k) {
                           if (k > 0) reader.Start(group[k]->lines);
                           writer.Lines(reader);
                         }
                         writer.End();
                       });
            if (!EndPlaced(outs_[thread], out, trouble)) return;
          }
        } catch (...) {
          trouble.noMemory = true;
        }
      },
      CheckBreakWhileWaiting);
  for (const Trouble& t : troubles_) {
    if (t.writeError) return Fail(Outcome::WriteError, t.writeError);
    if (t.noMemory) return Fail(Outcome::NoMemory);
    if (t.changed) return Fail(Outcome::ReadError, Console::ReasonSourceChanged);
  }
  return {Outcome::Done};
}

Result ThreadedRun::Frame() {
  Trouble trouble;
  for (const auto& [offset, text] :
       {std::pair<uint64_t, const std::string*>{listingSize_, &header_},
        {rangeOffset_.back(), &trailer_}}) {
    ListingOut out;
    if (!StartPlaced(outs_[0], way_, offset, text->size(), out)) return Fail(Outcome::NoMemory);
    WriteBytes(out, reinterpret_cast<const unsigned char*>(text->data()), text->size());
    if (!EndPlaced(outs_[0], out, trouble))
      return Fail(Outcome::WriteError, trouble.writeError ? trouble.writeError : EIO);
  }
  return {Outcome::Done};
}

Result ParallelRun(const ParallelSettings& settings) {
  const int64_t sourceSize = Console::TextRegularSize(Source);
  if (sourceSize < 0 || Console::TextRegularSize(Listing) < 0) return {};
  const auto size = static_cast<uint64_t>(sourceSize);
  // A thread for every so many bytes at least: below that, starting it
  // costs more than it saves.
  const unsigned threads =
      settings.threads
          ? settings.threads
          : static_cast<unsigned>(std::min<uint64_t>(Console::UsableProcessors(),
                                                     std::max<uint64_t>(2, size / ThreadShare)));
  if (threads < 2 || (settings.cuts.empty() && size < settings.minimumSize)) return {};

  ThreadedRun run(size, threads);
  Result result;
  if (Ends(result = run.Cut(settings.cuts, settings.way))) return result;
  if (run.SuitsSurveyWhileListing()) {
    if (Ends(result = run.SurveyWhileListing())) return result;
  } else if (Ends(result = run.SurveyChunks()) || Ends(result = run.Place()) ||
             Ends(result = run.ListChunks())) {
    return result;
  }
  EnterReportPhase(run.Listed());
  if (Ends(result = run.SizeRanges()) || Ends(result = run.WriteRanges())) return result;
  return run.Frame();
}

}  // namespace

Crew StartCrew(unsigned size) {
  // The threads inherit the signals held back while they start.
  const Console::SignalsHeldBack held;
  return Crew(size);
}

bool ParallelJob(const ParallelSettings& settings) {
  Result result;
  {
    // Within the run an allocation that fails throws, and the thread that
    // met it stops; the failure is reported here, once all have ended.
    const std::new_handler saved = std::set_new_handler(nullptr);
    try {
      result = ParallelRun(settings);
    } catch (const std::bad_alloc&) {
      result = Fail(Outcome::NoMemory);
    }
    std::set_new_handler(saved);
  }
  switch (result.outcome) {
    case Outcome::NotSuited:
      return false;
    case Outcome::Done:
      return true;
    case Outcome::NoMemory:
      // Threads need far more memory than one (an arena and a stack each,
      // and their tables): the run in one thread, from the start, instead.
      if (int error = Console::TextSetSize(Listing, 0)) {
        Listing.Status = Console::IoWriteError;
        Listing.HostError = error;
        AbortIo(Listing);
      }
      Console::NoteMappedListing({});
      // What the console showed of the run in threads is given up.
      if (Console::CursorColumn() != 1) Console::ConWrite('\r');
      return false;
    case Outcome::ReadError:
      Source.Status = Console::IoReadError;
      Source.HostError = result.error;
      AbortIo(Source);
    case Outcome::WriteError:
      Listing.Status = Console::IoWriteError;
      Listing.HostError = result.error;
      AbortIo(Listing);
    case Outcome::TooManyLines:
      AbortTooManyLines();
  }
  return false;
}

}  // namespace Qrf
