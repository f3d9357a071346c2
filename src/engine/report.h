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

// The entries of `table` in ascending key order.
void WriteTree(const IdentTable& table, ListingOut& out);

// One entry: the identifier as first written (`ident`, the key's length of
// characters), then the line numbers that `lines` reads, with continuation
// lines. The numbers may come from several readers in turn (the tables of
// several chunks): WriteEntry takes them through Next.
class EntryWriter {
 public:
  explicit EntryWriter(ListingOut& out) : out_(out) {}
  void Begin(const char* ident, size_t length);
  void Line(uint32_t line) {
    if (counter_ == RefsPerLine) ContinuationLine();
    ++counter_;
    unsigned char* field = Room(out_, 32);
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

void WriteEntry(const IdentSlot& slot, ListingOut& out, LineReader& reader);

// The bytes of one entry with `count` line numbers.
uint64_t EntrySize(uint64_t count);

}  // namespace Qrf
