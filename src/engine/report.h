// The cross-reference report: the section appended to the listing once the
// source is listed. One entry per identifier in ascending key order, its
// name right-aligned in a column as wide as the longest, then the numbers of
// the lines it stands on, as many to a line as fit in 80 characters.
#pragma once

#include <cstdint>
#include <string>

#include "engine/index.h"
#include "engine/listing.h"

namespace Qrf {

// The digits of TotalLines plus one; set at the start of the report.
inline uint32_t RefColWidth = 0;
// (79 - MaxIdentLen) div RefColWidth; set before the entries are written.
inline uint32_t RefsPerLine = 0;

// Sets RefColWidth and RefsPerLine from TotalLines and MaxIdentLen.
void SetReportColumns();

// The section's text before the entries and after them.
std::string ReportHeader();
std::string ReportTrailer();

// Writes the whole section into the listing: header, entries, trailer.
void WriteReport();

// The entries of `table` in ascending key order; the table is then spent
// (its keys are sorted in its own slots).
void WriteTree(IdentTable& table, ListingOut& out);

// Writes entries: the identifier as first written, right-aligned in
// MaxIdentLen places, then its line numbers, RefsPerLine to a line, with
// continuation lines behind blanks. The numbers of one entry may come from
// several tables (the chunks of a run in several threads) in turn.
class EntryWriter {
 public:
  explicit EntryWriter(ListingOut& out) : out_(out) {}
  void Begin(const char* ident, size_t length);
  void Line(uint32_t line) {
    if (counter_ == RefsPerLine) ContinuationLine();
    ++counter_;
    unsigned char* field = out_.pos;
    std::memcpy(field, "                ", 16);
    Console::PutDigitsBefore(field + RefColWidth, line);
    out_.pos = field + RefColWidth;
  }
  void End() { WriteLineEnd(out_); }

 private:
  void ContinuationLine();
  ListingOut& out_;
  uint32_t counter_ = 0;
};

// One entry: the key's identifier and the line numbers `reader` has been
// started on.
void WriteEntry(const SortedKey& key, LineReader& reader, ListingOut& out);

// The bytes of one entry with `count` line numbers.
uint64_t EntrySize(uint64_t count);

}  // namespace Qrf
