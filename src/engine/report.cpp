#include "engine/report.h"

#include <algorithm>
#include <cstring>

#include "console/con.h"
#include "engine/runstate.h"
#include "screen/strings.h"

namespace Qrf {

void TakeListingResult(const ListingResult& listed) {
  LineNo = TotalLines = listed.lines;
  PageNo = TotalPages = listed.pages;
  PageLine = listed.lines == 0 ? LinesPerPage : listed.lines - (listed.pages - 1) * LinesPerPage;
  ScanState = listed.scanState;
  MaxIdentLen = listed.longestKey;
}

void TakePagesWritten(uint32_t pages) {
  TotalPages = pages;
}

void EnterReportPhase(const ListingResult& listed) {
  TakeListingResult(listed);
  if (Console::ConsoleIsTerminal()) {
    Console::ConWrite("Processing: Cross Reference...");
    Console::ConClearToEol();
  }
  SetReportColumns();
}

void SetReportColumns() {
  RefColWidth = static_cast<uint32_t>(QWcrt::NumText(TotalLines, 0).size()) + 1;
  RefsPerLine = (79 - MaxIdentLen) / RefColWidth;
}

std::string ReportHeader() {
  return "\r\n\r\n --- Cross Reference listing\r\n\r\n";
}

std::string ReportTrailer() {
  return std::string("\r\n --- Produced by ") + ProgramName + " " + VersionNotice + " " +
         AuthorName + "\r\n";
}

// Every line of an entry fits the room asked for at its start: at most 80
// characters, and 16 for the last number's field.
constexpr size_t EntryLineRoom = 128;

// The blanks in front of an entry's first number, at most MaxKeyLength + 1,
// in stores of a fixed size.
constexpr char FrontBlanks[] = "                                ";
static_assert(sizeof FrontBlanks - 1 >= MaxKeyLength + 1);

void EntryWriter::Begin(const char ident[MaxKeyLength], size_t length) {
  // One blank, then the identifier right-aligned in MaxIdentLen places; what
  // is copied behind it, the numbers overwrite.
  unsigned char* p = Room(out_, EntryLineRoom);
  std::memcpy(p, FrontBlanks, sizeof FrontBlanks - 1);
  std::memcpy(p + 1 + MaxIdentLen - length, ident, MaxKeyLength);
  out_.pos = p + 1 + MaxIdentLen;
  counter_ = 0;
}

constexpr PlacesText MakePlacesText() {
  PlacesText text{};
  for (uint32_t v = 0; v < 1000; ++v) {
    const uint32_t digits[3] = {v / 100, v / 10 % 10, v % 10};
    for (unsigned i = 0; i < 3; ++i) {
      const bool front = (i == 0 && v < 100) || (i == 1 && v < 10);
      text.threeZeros[v] |= ('0' + digits[i]) << (8 * i);
      text.threeBlanks[v] |= (front ? ' ' : '0' + digits[i]) << (8 * i);
    }
  }
  for (uint32_t v = 0; v < 100; ++v) {
    text.twoZeros[v] = static_cast<uint16_t>(('0' + v / 10) | ('0' + v % 10) << 8);
    text.twoBlanks[v] =
        static_cast<uint16_t>((v < 10 ? ' ' : '0' + v / 10) | (v == 0 ? ' ' : '0' + v % 10) << 8);
  }
  return text;
}
constexpr PlacesText NumberPlaces = MakePlacesText();

void EntryWriter::ContinuationLine() {
  unsigned char* p = Room(out_, 2 + EntryLineRoom);
  p[0] = 13;
  p[1] = 10;
  std::memcpy(p + 2, FrontBlanks, sizeof FrontBlanks - 1);
  out_.pos = p + 2 + MaxIdentLen + 1;
  counter_ = 0;
}

namespace {

// The rest of a difference of more than one byte whose first byte gave
// `delta`, read on across blocks; false where the stream ends first.
bool RestOfDelta(LineReader& reader, const unsigned char*& p, const unsigned char*& end,
                 uint32_t& delta) {
  for (unsigned shift = 7;; shift += 7) {
    while (p == end)
      if (!reader.NextRun(p, end)) return false;
    const uint32_t byte = *p++;
    delta |= (byte & 0x7F) << shift;
    if (byte < 0x80) return true;
  }
}

}  // namespace

void EntryWriter::Lines(LineReader& reader) {
  if (width_ <= 8) {
    NarrowLines<0>(reader);
  } else if (width_ == 9) {
    NarrowLines<1>(reader);
  } else {
    WideLines(reader);
  }
}

// The numbers are decoded and written in locals: the bytes stored into the
// listing could otherwise stand for the writer's own fields.
template <size_t lead>
void EntryWriter::NarrowLines(LineReader& reader) {
  unsigned char* pos = out_.pos;
  uint32_t counter = counter_;
  EightPlaces places;
  const unsigned char *p, *end;
  while (reader.NextRun(p, end)) {
    while (p < end) {
      uint32_t delta = *p++;
      if (delta >= 0x80) {
        // Most longer differences are two bytes.
        delta &= 0x7F;
        if (p < end && *p < 0x80) {
          delta |= uint32_t{*p++} << 7;
        } else if (!RestOfDelta(reader, p, end, delta)) {
          break;
        }
      }
      places.Add(delta);
      if (counter == perLine_) {
        out_.pos = pos;
        ContinuationLine();
        pos = out_.pos;
        counter = 0;
      }
      ++counter;
      const uint64_t text = places.Text() >> drop_;
      if (lead) *pos = ' ';
      std::memcpy(pos + lead, &text, 8);
      pos += width_;
    }
  }
  out_.pos = pos;
  counter_ = counter;
}

void EntryWriter::WideLines(LineReader& reader) {
  unsigned char* pos = out_.pos;
  uint32_t counter = counter_;
  uint32_t line = 0;
  const unsigned char *p, *end;
  while (reader.NextRun(p, end)) {
    while (p < end) {
      uint32_t delta = *p++;
      if (delta >= 0x80) {
        delta &= 0x7F;
        if (!RestOfDelta(reader, p, end, delta)) break;
      }
      line += delta;
      if (counter == perLine_) {
        out_.pos = pos;
        ContinuationLine();
        pos = out_.pos;
        counter = 0;
      }
      ++counter;
      std::memcpy(pos, "                ", 16);
      Console::PutDigitsBefore(pos + width_, line);
      pos += width_;
    }
  }
  out_.pos = pos;
  counter_ = counter;
}

void WriteEntry(const SortedKey& key, LineReader& reader, ListingOut& out) {
  char ident[MaxKeyLength];
  key.Ident(reader.SmallLetters(), ident);
  EntryWriter entry(out);
  entry.Begin(ident, key.length);
  entry.Lines(reader);
  entry.End();
}

void WriteKeys(std::span<const SortedKey> keys, ListingOut& out) {
  LineReader reader;
  // The blocks of the keys ahead are fetched while this one is written.
  constexpr size_t Ahead = 16;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i + Ahead < keys.size()) PrefetchLines(keys[i + Ahead].lines);
    if (i + Ahead / 2 < keys.size()) PrefetchEarlierLines(keys[i + Ahead / 2].lines);
    reader.Start(keys[i].lines);
    WriteEntry(keys[i], reader, out);
  }
}

uint64_t EntrySize(uint64_t count) {
  const uint64_t lines = count == 0 ? 1 : (count + RefsPerLine - 1) / RefsPerLine;
  return 1 + MaxIdentLen + count * RefColWidth + 2 * lines + (lines - 1) * (MaxIdentLen + 1);
}

void WriteReport(std::span<const SortedKey> keys) {
  WriteReport(keys, Console::TextOutput(Listing));
}

void WriteReport(std::span<const SortedKey> keys, ListingOut& out) {
  const std::string header = ReportHeader();
  WriteBytes(out, reinterpret_cast<const unsigned char*>(header.data()), header.size());
  WriteKeys(keys, out);
  const std::string trailer = ReportTrailer();
  WriteBytes(out, reinterpret_cast<const unsigned char*>(trailer.data()), trailer.size());
}

}  // namespace Qrf
