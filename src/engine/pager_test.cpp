// The page headers of --pages: the stamp in the country's format and the
// header's layout. (Whole paged listings: tests/program.)
#include "engine/pager.h"

#include <gtest/gtest.h>

namespace {

// DateFormat 0 puts the month first, 1 the day and 2 the year; TimeFormat 0 is the twelve-hour
// clock and 1 the 24-hour one. Two blanks part date from time, the hour 2 is not padded, and the
// seconds are left out.
TEST(PageStamp, FollowsTheCountrysDateOrderSeparatorsAndClock) {
  const QWdos::DateTimeRec stamp{2026, 3, 7, 14, 5, 9};
  QWdos::CountryInfo country;
  country.DateSep = '/';
  country.TimeSep = ':';
  country.DateFormat = 0;
  country.TimeFormat = 0;
  EXPECT_EQ(Qrf::CountryStamp(stamp, country), "03/07/2026  2:05 pm");
  country.DateFormat = 1;
  country.DateSep = '.';
  country.TimeFormat = 1;
  EXPECT_EQ(Qrf::CountryStamp(stamp, country), "07.03.2026  14:05");
  country.DateFormat = 2;
  country.DateSep = '-';
  country.TimeSep = '.';
  EXPECT_EQ(Qrf::CountryStamp(stamp, country), "2026-03-07  14.05");
  country.TimeFormat = 0;
  // On the twelve-hour clock hour 0 is written as 12 am and hour 12 as 12 pm, so neither comes out
  // as 0.
  EXPECT_EQ(Qrf::CountryStamp({2026, 1, 2, 0, 30, 0}, country), "2026-01-02  12.30 am");
  EXPECT_EQ(Qrf::CountryStamp({2026, 1, 2, 12, 0, 0}, country), "2026-01-02  12.00 pm");
}

TEST(PageHeader, NamesTheFilesAndRightAlignsThePageAndStamp) {
  const std::string header = Qrf::PageHeader("MAIN.PAS", "INC/DEFS.INC", 3, "07.03.2026  14:05");
  EXPECT_EQ(header.size(), 80u);
  EXPECT_EQ(header.substr(0, 24), "MAIN.PAS - INC/DEFS.INC ");
  // The right part is 25 characters: 8 for "Page 3" and its two blanks, 17 for the stamp.
  EXPECT_EQ(header.substr(80 - 25), "Page 3  07.03.2026  14:05");
  // A file equal to the main one is not named twice: 8 characters of name, 63 blanks and 9 of page
  // and stamp make 80.
  EXPECT_EQ(Qrf::PageHeader("MAIN.PAS", "MAIN.PAS", 1, "S"),
            "MAIN.PAS" + std::string(63, ' ') + "Page 1  S");
  EXPECT_EQ(Qrf::PageHeader("MAIN.PAS", "", 1, "S").substr(0, 9), "MAIN.PAS ");
  // Names too long for the line keep two blanks before the page.
  const std::string longName(90, 'A');
  // The line grows rather than cutting the name: 90 + 2 + 10 = 102 characters.
  EXPECT_EQ(Qrf::PageHeader(longName, "", 12, "S"), longName + "  Page 12  S");
}

}  // namespace

namespace {

void FixedTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
  hour = 23, minute = 59, second = 58, hundredths = 0;
}
void FixedDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dayOfWeek) {
  // Day and month differ, so a stamp with the two swapped would fail the test.
  year = 1989, month = 5, day = 2, dayOfWeek = 2;
}

// The run's stamp is taken through the DOS information library's clock
// hooks and its country settings.
TEST(PageStamp, ComesFromTheDosClockAndCountry) {
  // The hooks and Country are globals, put back at the end for the tests that run after this one.
  // EXPECT_EQ goes on after a mismatch, so the restoring lines still run.
  const auto time = QWdos::TimeHook;
  const auto date = QWdos::DateHook;
  const QWdos::CountryInfo country = QWdos::Country;
  QWdos::TimeHook = FixedTime;
  QWdos::DateHook = FixedDate;
  QWdos::Country.DateFormat = 1;
  QWdos::Country.DateSep = '.';
  QWdos::Country.TimeSep = ':';
  QWdos::Country.TimeFormat = 1;
  EXPECT_EQ(Qrf::RunStamp(), "02.05.1989  23:59");
  QWdos::TimeHook = time;
  QWdos::DateHook = date;
  QWdos::Country = country;
}

}  // namespace

namespace {

// A TextOut into a string.
struct Sink {
  unsigned char buffer[256 + Qrf::OutSlack];
  std::string text;
  Console::TextOut out;
  // `out` points into this very object (buffer and target), so a Sink must stay where it was
  // built: a copy would still write to the first one.
  Sink() {
    out.start = out.pos = buffer;
    out.limit = buffer + 256;
    out.target = this;
    // The lambda captures nothing and finds its Sink through `target`. Bytes reach `text` only
    // here, so a test flushes once more before it compares.
    out.flush = [](Console::TextOut& o) {
      auto& sink = *static_cast<Sink*>(o.target);
      sink.text.append(reinterpret_cast<const char*>(o.start),
                       static_cast<size_t>(o.pos - o.start));
      o.pos = o.start;
    };
  }
};

void Lines(Qrf::Pager& pager, const std::string& stem, int count) {
  for (int i = 1; i <= count; ++i) {
    const std::string line = stem + std::to_string(i) + "\r\n";
    Console::WriteBytes(pager.Out(), reinterpret_cast<const unsigned char*>(line.data()),
                        line.size());
  }
}

std::string Header(const std::string& file, int page) {
  std::string header;
  // A form feed parts a page from the one before it, so page 1 has none.
  if (page > 1) header += '\f';
  header += Qrf::PageHeader("MAIN.PAS", file, static_cast<uint32_t>(page), "S");
  header += "\r\n\r\n";
  return header;
}

// Both ends count: 2 to 2 gives one line, and `from` above `to` gives none.
std::string Expected(const std::string& stem, int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += stem + std::to_string(i) + "\r\n";
  return text;
}

// Each page names the file of its first numbered line, whatever lines
// that are no numbered ones stand before it; a page of none names none.
TEST(Pager, HeadsEachPageWithTheFileOfItsFirstNumberedLine) {
  Sink sink;
  uint32_t pages;
  {
    Qrf::Pager pager(sink.out, "MAIN.PAS", "S");
    pager.FileLines("MAIN.PAS");
    Lines(pager, "main ", 59);
    pager.OtherLines();
    Lines(pager, "mark ", 2);  // the 60th line, then the first of page 2
    // "mark 2" already stands on page 2, yet that page's header, which comes before it, must name
    // INC.INC. So the header can't be settled until a numbered line comes or the page ends without
    // one.
    pager.FileLines("INC.INC");
    Lines(pager, "inc ", 59);
    pager.OtherLines();
    Lines(pager, "report ", 61);
    pages = pager.Finish();
    sink.out.flush(sink.out);
  }
  // 59 + 2 + 59 + 61 = 181 lines, at 60 a page: three full pages and one line on the fourth.
  EXPECT_EQ(pages, 4u);
  const std::string expected =
      Header("MAIN.PAS", 1) + Expected("main ", 1, 59) + Expected("mark ", 1, 1) +
      Header("INC.INC", 2) + Expected("mark ", 2, 2) + Expected("inc ", 1, 59) + Header("", 3) +
      Expected("report ", 1, 60) + Header("", 4) + Expected("report ", 61, 61);
  EXPECT_EQ(sink.text, expected);
}

TEST(Pager, AnEmptyListingIsOnePage) {
  Sink sink;
  Qrf::Pager pager(sink.out, "MAIN.PAS", "S");
  // With no line written, Finish still puts out the header of page 1, which names no file besides
  // the main one.
  EXPECT_EQ(pager.Finish(), 1u);
  sink.out.flush(sink.out);
  EXPECT_EQ(sink.text, Header("", 1));
}

}  // namespace
