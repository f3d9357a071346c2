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

void EntryWriter::Begin(const char* ident, size_t length) {
  // One blank, then the identifier right-aligned in MaxIdentLen places.
  unsigned char* p = Room(out_, EntryLineRoom);
  std::memset(p, ' ', 1 + MaxIdentLen - length);
  std::memcpy(p + 1 + MaxIdentLen - length, ident, length);
  out_.pos = p + 1 + MaxIdentLen;
  counter_ = 0;
}

void EntryWriter::ContinuationLine() {
  WriteLineEnd(out_);
  unsigned char* p = Room(out_, EntryLineRoom);
  std::memset(p, ' ', MaxIdentLen + 1);
  out_.pos = p + MaxIdentLen + 1;
  counter_ = 0;
}

// The numbers are decoded and written in locals: the bytes stored into the
// listing could otherwise stand for the writer's own fields.
void EntryWriter::Lines(LineReader& reader) {
  unsigned char* pos = out_.pos;
  uint32_t counter = counter_;
  uint32_t line = 0, delta = 0;
  unsigned shift = 0;
  const unsigned char *p, *end;
  while (reader.NextRun(p, end)) {
    for (; p < end; ++p) {
      const uint32_t byte = *p;
      delta |= (byte & 0x7F) << shift;
      if (byte & 0x80) {
        shift += 7;
        continue;
      }
      line += delta;
      delta = 0;
      shift = 0;
      if (counter == perLine_) {
        out_.pos = pos;
        ContinuationLine();
        pos = out_.pos;
        counter = 0;
      }
      ++counter;
      pos = Field(pos, line);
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
