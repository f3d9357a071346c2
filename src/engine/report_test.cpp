// The report's number fields: every number in its place, right-aligned
// behind blanks, at every count of digits; an entry's numbers as the line
// store gives them back, on lines of the report's width.
#include "engine/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/job.h"
#include "engine/linestore.h"
#include "engine/runstate.h"

namespace {

std::string Text(const Qrf::EightPlaces& places) {
  const uint64_t word = places.Text();
  char text[9] = {};
  std::memcpy(text, &word, 8);
  return text;
}

std::string Places(uint32_t value) {
  Qrf::EightPlaces places;
  places.Set(value);
  return Text(places);
}

TEST(ReportFields, EightPlacesHoldEveryNumberRightAligned) {
  std::vector<uint32_t> values = {0, 1, 9, 10, 99, 100, 101, 999, 1000, 9999, 10000, 10001};
  for (uint32_t p = 10; p <= 10000000; p *= 10)
    for (uint32_t v : {p - 1, p, p + 1, 2 * p - 1, 5 * p + 3}) values.push_back(v);
  values.push_back(99999999);
  std::mt19937 random(3);
  for (int i = 0; i < 100000; ++i) values.push_back(random() % 100000000);
  for (uint32_t v : values) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%8u", v);
    ASSERT_EQ(Places(v), expected) << v;
  }
}

// Numbers reached by adding small differences, across the thousands and
// the counts of digits, from nothing (as a key's first line) and from a
// number set.
TEST(ReportFields, EightPlacesFollowAddedDifferences) {
  std::mt19937 random(8);
  for (uint32_t start : {0u, 1u, 990u, 9990u, 99990u, 999990u, 9999000u, 99990000u}) {
    Qrf::EightPlaces places;
    if (start > 0) places.Set(start);
    uint32_t value = start;
    while (value < start + 30000 && value < 99999800) {
      const uint32_t delta = random() % 3 == 0 ? 0 : random() % 128;
      places.Add(delta);
      value += delta;
      char expected[16];
      std::snprintf(expected, sizeof expected, "%8u", value);
      ASSERT_EQ(Text(places), expected) << start << " + ... " << value;
    }
  }
}

// A listing held in a string; its buffer is small, so that entries go on
// across its flushes.
class StringListing {
 public:
  StringListing() {
    out.start = out.pos = buffer_;
    out.limit = buffer_ + sizeof buffer_ - Console::TextOutSlack;
    out.flush = [](Console::TextOut& o) {
      static_cast<std::string*>(o.target)->append(reinterpret_cast<const char*>(o.start),
                                                  static_cast<size_t>(o.pos - o.start));
      o.pos = o.start;
    };
    out.target = &text_;
  }
  const std::string& Text() {
    out.flush(out);
    return text_;
  }
  Console::TextOut out;

 private:
  unsigned char buffer_[512];
  std::string text_;
};

// The entry as a reader expects it: the name right-aligned in MaxIdentLen
// places behind a blank, then each number right-aligned in RefColWidth,
// RefsPerLine to a line, continuation lines behind MaxIdentLen + 1 blanks.
std::string ModelEntry(const std::string& ident, const std::vector<uint32_t>& lines) {
  std::string text(1 + Qrf::MaxIdentLen - ident.size(), ' ');
  text += ident;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && i % Qrf::RefsPerLine == 0) {
      text += "\r\n";
      text.append(Qrf::MaxIdentLen + 1, ' ');
    }
    char field[32];
    std::snprintf(field, sizeof field, "%*u", static_cast<int>(Qrf::RefColWidth), lines[i]);
    text += field;
  }
  text += "\r\n";
  return text;
}

class ReportEntries : public testing::Test {
 protected:
  void SetUp() override { Qrf::ResetRunState(); }
  void TearDown() override { Qrf::ResetRunState(); }

  // The report's columns for a source of `totalLines` and a longest name of
  // `longest`.
  static void Columns(uint32_t totalLines, uint16_t longest) {
    Qrf::TotalLines = totalLines;
    Qrf::MaxIdentLen = longest;
    Qrf::SetReportColumns();
  }

  // The stream of `lines` in `store`: its tail.
  static const unsigned char* Stream(Qrf::LineStore& store, const std::vector<uint32_t>& lines) {
    unsigned char* tail = store.NewStream(0);
    uint32_t last = 0;
    for (uint32_t line : lines) {
      tail = store.Append(tail, line - last);
      last = line;
    }
    return tail;
  }

  // The entry of `ident` written from the streams of `parts` in turn, as a
  // run in threads writes a key that several chunks hold.
  static std::string Written(const std::string& ident,
                             const std::vector<std::vector<uint32_t>>& parts) {
    Qrf::LineStore store;
    std::vector<const unsigned char*> tails;
    tails.reserve(parts.size());
    for (const auto& part : parts) {
      tails.push_back(Stream(store, part));
      EXPECT_EQ(Qrf::LineReader::Count(tails.back()), part.size());
    }
    StringListing listing;
    Qrf::LineReader reader;
    Qrf::EntryWriter writer(listing.out);
    char text[Qrf::MaxKeyLength] = {};
    ident.copy(text, sizeof text);
    writer.Begin(text, ident.size());
    for (const unsigned char* tail : tails) {
      reader.Start(tail);
      writer.Lines(reader);
    }
    writer.End();
    return listing.Text();
  }
};

// Numbers at every boundary of their digits and of a thousand, reached by
// differences of one byte and of several, the same line twice, at every
// width of the number column.
TEST_F(ReportEntries, NumbersAtEveryWidthAndDigitBoundary) {
  const std::vector<std::vector<uint32_t>> cases = {
      {1},
      {9, 10, 11},
      {99, 100, 101},
      {127, 128, 255, 256},
      {5, 5, 5, 6},
      {998, 999, 1000, 1001, 1999, 2000},
      {1, 999, 1000, 1127, 1128, 9999, 10000},
      {90000, 99999, 100000, 100999, 101000},
      {999999, 1000000, 1000001, 9999999},
      {10000000, 99999999, 100000000, 4294967295u},
  };
  for (uint32_t totalLines :
       {9u, 99u, 999u, 9999u, 99999u, 999999u, 9999999u, 10000000u, 99999999u, 4294967295u}) {
    for (uint16_t longest : {1, 8, 20}) {
      Columns(totalLines, longest);
      for (const auto& lines : cases) {
        std::vector<uint32_t> shown;
        for (uint32_t line : lines)
          if (line <= totalLines) shown.push_back(line);
        if (shown.empty()) continue;
        const std::string ident(longest, 'N');
        ASSERT_EQ(Written(ident, {shown}), ModelEntry(ident, shown))
            << "total " << totalLines << ", longest " << longest << ", from " << shown[0];
      }
    }
  }
}

// A key on many lines: streams of several blocks up to the largest (a
// number's bytes may run on into the next block), counted and written,
// continuation lines, and an entry made of the streams of several chunks.
TEST_F(ReportEntries, LongStreamsAcrossBlocksAndChunks) {
  std::mt19937 random(7);
  for (uint32_t totalLines : {999999u, 9999999u, 99999999u}) {
    Columns(totalLines, 12);
    for (uint32_t maxStep : {1u, 200u, 20000u, 3000000u}) {
      std::vector<uint32_t> lines;
      for (uint32_t line = 1 + random() % 50; line <= totalLines && lines.size() < 20000;
           line += random() % (maxStep + 1))
        lines.push_back(line);
      const auto third = lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 3);
      const std::vector<uint32_t> first(lines.begin(), third);
      const std::vector<uint32_t> rest(third, lines.end());
      const std::string expected = ModelEntry("Counter", lines);
      ASSERT_EQ(Written("Counter", {lines}), expected) << totalLines << " " << maxStep;
      ASSERT_EQ(Written("Counter", {first, rest}), expected) << totalLines << " " << maxStep;
    }
  }
}

}  // namespace
