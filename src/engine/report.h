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

// The places of numbers as text, the first in the low byte of a word: the
// last three places for each value below 1000, with the zeros in front (for
// a number of 1000 or more) and with blanks instead; and two places for
// each value below 100, the same two ways (blank for 0).
struct PlacesText {
  uint32_t threeZeros[1000];
  uint32_t threeBlanks[1000];
  uint16_t twoZeros[100];
  uint16_t twoBlanks[100];
};
extern const PlacesText NumberPlaces;

// A number below 10^8 as eight characters, right-aligned behind blanks, in
// a word (the first character in its low byte). It is kept as its
// thousands and the rest below 1000, whose three places come from a table:
// the next line number of a key is most often a few lines on, a small
// difference added to the rest, and the first five places are made again
// only where the thousands change.
class EightPlaces {
 public:
  // The places of `value`.
  void Set(uint32_t value) {
    const uint32_t t = value / 1000;  // below 10^5
    thousands_ = t * 1000;
    rest_ = value - thousands_;
    last_ = t == 0 ? NumberPlaces.threeBlanks : NumberPlaces.threeZeros;
    // The thousands' five places: those of t / 100 and of t % 100.
    const uint32_t high = t / 100, low = t - 100 * high;
    front_ = high == 0
                 ? 0x202020 | uint64_t{NumberPlaces.twoBlanks[low]} << 24
                 : NumberPlaces.threeBlanks[high] | uint64_t{NumberPlaces.twoZeros[low]} << 24;
  }
  // The places of the value plus `delta`.
  void Add(uint32_t delta) {
    rest_ += delta;
    if (rest_ >= 1000) Set(thousands_ + static_cast<uint32_t>(rest_));
  }
  uint64_t Text() const { return front_ | uint64_t{last_[rest_]} << 40; }

 private:
  uint32_t thousands_ = 0;
  size_t rest_ = 0;                // a word, so that it indexes the table as it stands
  uint64_t front_ = 0x2020202020;  // places 0-4, for the thousands
  const uint32_t* last_ = NumberPlaces.threeBlanks;
};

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
  // Begins the entry of `ident`, `length` characters of the MaxKeyLength
  // that `ident` holds.
  void Begin(const char ident[MaxKeyLength], size_t length);
  // The line numbers of the key `reader` has been started on.
  void Lines(LineReader& reader);
  void End() { WriteLineEnd(out_); }

 private:
  // The lines of fields of at most nine places (every number below 10^8;
  // `lead` is 1 for nine, where the eight characters stand behind a blank),
  // and of wider ones.
  template <size_t lead>
  void NarrowLines(LineReader& reader);
  void WideLines(LineReader& reader);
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
