// The cross-reference report: the section appended to the listing once the
// source is listed. One entry per identifier in ascending key order, its
// name right-aligned in a column as wide as the longest, then the numbers of
// the lines it stands on, as many to a line as fit in 80 characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "console/digits.h"
#include "engine/index.h"
#include "engine/keys.h"
#include "engine/linestore.h"
#include "engine/listing.h"

namespace Qrf {

// What the listing phase hands the report phase, in one thread or in
// several.
struct ListingResult {
  uint32_t lines = 0;       // the lines listed, the number of the last one
  uint32_t pages = 0;       // the pages they fill
  uint16_t longestKey = 0;  // the greatest key length among the identifiers (0 to 20)
  uint8_t scanState = 0;    // the scanner's state at the end, never inside an identifier
};

// Sets the run's counters, scanner state and longest key (runstate.h) from
// the listing phase's result: their one writer.
void TakeListingResult(const ListingResult& listed);

// With --pages: the pages written, for the summary (TotalPages).
void TakePagesWritten(uint32_t pages);

// Enters the report phase from the listing phase's result: TakeListingResult,
// "Processing: Cross Reference..." on the console (on a terminal), the
// report's columns.
void EnterReportPhase(const ListingResult& listed);

// The digits of TotalLines plus one; set at the start of the report.
inline uint32_t RefColWidth = 0;
// (79 - MaxIdentLen) div RefColWidth; set before the entries are written.
inline uint32_t RefsPerLine = 0;

// Sets RefColWidth and RefsPerLine from TotalLines and MaxIdentLen.
void SetReportColumns();

// The section's text before the entries and after them.
std::string ReportHeader();
std::string ReportTrailer();

// Writes the whole section into the listing: header, the entries of `keys`
// (in their order), trailer. The report phase has been entered.
void WriteReport(std::span<const SortedKey> keys);
// The same into `out`.
void WriteReport(std::span<const SortedKey> keys, ListingOut& out);

// The entries of `keys`, in their order.
void WriteKeys(std::span<const SortedKey> keys, ListingOut& out);

// A number below 10^8 as eight characters, right-aligned behind blanks, in
// a word (the first character in its low byte): two divisions in halves and
// quarters of the word at once, no loop.
inline uint64_t EightPlaces(uint32_t value) {
  const uint64_t halves = value / 10000 | uint64_t{value % 10000} << 32;
  const uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007Full;
  const uint64_t quarters = hundreds | (halves - 100 * hundreds) << 16;
  const uint64_t tens = (quarters * 103 >> 10) & 0x000F000F000F000Full;
  const uint64_t digits = tens | (quarters - 10 * tens) << 8;
  // The zeros in front become blanks (30h - 10h); the last digit stays.
  const unsigned front = __builtin_ctzll(digits | uint64_t{1} << 56) & ~7u;
  return digits + 0x3030303030303030ull - (0x1010101010101010ull & ((uint64_t{1} << front) - 1));
}

// Writes entries: the identifier as first written, right-aligned in
// MaxIdentLen places, then its line numbers, RefsPerLine to a line, with
// continuation lines behind blanks. The numbers of one entry may come from
// several tables (the chunks of a run in several threads) in turn.
class EntryWriter {
 public:
  explicit EntryWriter(ListingOut& out)
      : out_(out),
        width_(RefColWidth),
        perLine_(RefsPerLine),
        drop_(width_ <= 8 ? 8 * (8 - width_) : 0) {}
  void Begin(const char* ident, size_t length);
  // The line numbers of the key `reader` has been started on.
  void Lines(LineReader& reader);
  void End() { WriteLineEnd(out_); }

 private:
  // The number's field at `p`, with room behind; where the next begins. A
  // field of at most eight places is one store (the bytes behind it are
  // written over by what follows).
  unsigned char* Field(unsigned char* p, uint32_t line) const {
    if (width_ <= 8) {
      const uint64_t text = EightPlaces(line) >> drop_;
      std::memcpy(p, &text, 8);
    } else {
      std::memcpy(p, "                ", 16);
      Console::PutDigitsBefore(p + width_, line);
    }
    return p + width_;
  }
  void ContinuationLine();
  ListingOut& out_;
  uint32_t counter_ = 0;  // numbers on the entry's current line
  const uint32_t width_, perLine_;
  const unsigned drop_;  // the bits of the places in front of a field of eight
};

// One entry: the key's identifier and the line numbers `reader` has been
// started on.
void WriteEntry(const SortedKey& key, LineReader& reader, ListingOut& out);

// The bytes of one entry with `count` line numbers.
uint64_t EntrySize(uint64_t count);

}  // namespace Qrf
