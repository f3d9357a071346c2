// The emulated DOS: its version, the country buffer made from the host's
// national settings, and the host clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <tuple>

#include "pc/clock.h"
#include "pc/country.h"
#include "pc/memory.h"
#include "pc/service.h"
#include "support/platform.h"

namespace {

using Pc::CountryBuffer;
using Pc::HostNational;

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied into a string because setenv may invalidate the pointer getenv
  // returned. tzset makes the C library reread TZ at once, which matters when the variable set is
  // TZ itself.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
    tzset();
  }
  // An empty optional means the variable did not exist, so it is removed again; one that existed
  // with an empty value is put back as empty.
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
    tzset();
  }

 private:
  // Only the pointer is kept, so the name has to outlive the object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Reads up to the first zero byte, so it relies on the text field at this offset being terminated
// inside the buffer.
std::string TextAt(const CountryBuffer& buffer, size_t at) {
  return std::string(reinterpret_cast<const char*>(buffer.data() + at));
}

// The fields a DOS program reads: date format, date and time separators,
// 24-hour flag, currency symbol, currency format, thousands and decimal
// separators, currency digits, list separator.
auto Fields(const CountryBuffer& b) {
  // Words lie low byte first, and the shift binds tighter than the bitwise or: bytes 01h, 00h give
  // 1. The casts to int make gtest print byte fields as numbers. The order here must match the
  // expected values in each CountryCase.
  return std::tuple(b[0x00] | b[0x01] << 8, TextAt(b, 0x0B), TextAt(b, 0x0D), int(b[0x11]),
                    TextAt(b, 0x02), int(b[0x0F]), TextAt(b, 0x07), TextAt(b, 0x09), int(b[0x10]),
                    TextAt(b, 0x16));
}

struct CountryCase {
  const char* name;
  HostNational host;
  // The call inside decltype is never executed; it only lends its tuple type, so a field added to
  // Fields changes this member as well.
  decltype(Fields(CountryBuffer{})) fields;
};

// The sign members keep the defaults of HostNational; WithSign sets them for the one case that
// needs them. The cases without a currency pass -1 for the three numbers.
HostNational Host(bool utf8, const char* date, const char* time, const char* decimal,
                  const char* thousands, const char* currency, const char* intCurrency,
                  int csPrecedes, int sepBySpace, int fracDigits) {
  HostNational h;
  h.utf8 = utf8, h.dateFormat = date, h.timeFormat = time, h.decimalPoint = decimal;
  h.thousandsSep = thousands, h.currencySymbol = currency, h.intCurrSymbol = intCurrency;
  h.csPrecedes = csPrecedes, h.sepBySpace = sepBySpace, h.fracDigits = fracDigits;
  return h;
}

// Works on its own copy of the settings, so it can wrap a Host call directly inside the case
// table.
HostNational WithSign(HostNational h, const char* positiveSign, int signPosn) {
  h.positiveSign = positiveSign, h.signPosn = signPosn;
  return h;
}

TEST(CountryBuffer, FieldsFollowTheHostsSettings) {
  // In the sixth field, bit 0 says the symbol follows the amount and bit 1 that a blank separates
  // them: precedes 0 with separation 1 gives 3, precedes 1 with separation 1 gives 2, and 0 with 0
  // gives 1. The list separator turns to a semicolon where the decimal point is a comma, which
  // keeps the two apart.
  const CountryCase cases[] = {
      {"C: no currency, no grouping",
       Host(false, "%m/%d/%y", "%H:%M:%S", ".", "", "", "", -1, -1, -1),
       {0, "/", ":", 1, "$", 0, ",", ".", 2, ","}},
      {"de_DE: the euro sign has no code-page form",
       Host(true, "%d.%m.%Y", "%T", ",", ".", "€", "EUR ", 0, 1, 2),
       {1, ".", ":", 1, "EUR", 3, ".", ",", 2, ";"}},
      {"nb_NO: narrow blank for thousands, dotted times",
       Host(true, "%d. %b %Y", "kl. %H.%M %z", ",", "\u202f", "kr", "NOK ", 1, 0, 2),
       {1, ".", ".", 1, "kr", 0, " ", ",", 2, ";"}},
      {"en_US: a 12-hour clock",
       Host(true, "%m/%d/%Y", "%r", ".", ",", "$", "USD ", 1, 0, 2),
       {0, "/", ":", 0, "$", 0, ",", ".", 2, ","}},
      {"en_GB: the pound sign is in the code page",
       Host(true, "%d/%m/%y", "%T", ".", ",", "£", "GBP ", 1, 0, 2),
       {1, "/", ":", 1, "\x9C", 0, ",", ".", 2, ","}},
      {"en_GB.ISO-8859-1: only ASCII is understood",
       Host(false, "%d/%m/%y", "%T", ".", ",", "\xA3", "GBP ", 1, 0, 2),
       {1, "/", ":", 1, "GBP", 0, ",", ".", 2, ","}},
      {"ja_JP: separators without a code-page form",
       Host(true, "%Y年%m月%d日", "%H時%M分%S秒", ".", ",", "￥", "JPY ", 1, 0, 0),
       {2, "-", ":", 1, "JPY", 0, ",", ".", 0, ","}},
      {"ISO forms and modifiers",
       Host(true, "%F", "%R", ".", "'", "Fr.", "CHF ", 1, 1, 2),
       {2, "-", ":", 1, "Fr.", 2, "'", ".", 2, ","}},
      {"flags, widths and E/O modifiers",
       Host(true, "%a %-e.%_2m.%EY", "%OI:%OM %p", ",", "", "Bs.F.", "VEF ", 0, 0, 2),
       {1, ".", ":", 0, "VEF", 1, ".", ",", 2, ";"}},
      {"da_DK: the symbol set off by separation 2, no sign beside it",
       Host(true, "%d-%m-%Y", "%T", ",", ".", "kr.", "DKK ", 1, 2, 2),
       {1, "-", ":", 1, "kr.", 2, ".", ",", 2, ";"}},
      {"separation 2 with a sign right behind the symbol: the blank is the sign's",
       WithSign(Host(true, "%d-%m-%Y", "%T", ",", ".", "kr.", "DKK ", 1, 2, 2), "+", 4),
       {1, "-", ":", 1, "kr.", 0, ".", ",", 2, ";"}},
      {"no format at all",
       Host(true, "", "", ".", ",", "", "", -1, -1, -1),
       {0, "-", ":", 0, "$", 0, ",", ".", 2, ","}},
  };
  for (const CountryCase& c : cases)
    EXPECT_EQ(Fields(Pc::MakeCountryBuffer(c.host)), c.fields) << c.name;
}

TEST(CountryBuffer, FixedPartsOfTheLayout) {
  // A three-letter symbol fills offsets 02h to 04h, so its terminator is expected at 05h.
  const CountryBuffer b =
      Pc::MakeCountryBuffer(Host(true, "%d.%m.%Y", "%T", ",", ".", "kr.", "DKK ", 1, 2, 2));
  // Every one-character text ends in its zero byte.
  for (size_t at : {0x08, 0x0A, 0x0C, 0x0E, 0x17}) EXPECT_EQ(b[at], 0) << "offset " << at;
  EXPECT_EQ(b[0x05], 0);  // behind "kr."
  // The case-mapping routine's far address: offset word, then segment word.
  EXPECT_EQ(b[0x12] | b[0x13] << 8, Pc::CaseMapOff);
  EXPECT_EQ(b[0x14] | b[0x15] << 8, Pc::CaseMapSeg);
  // Ten bytes, 18h to 21h, complete the 34-byte buffer.
  for (size_t at = 0x18; at < 0x22; ++at) EXPECT_EQ(b[at], 0) << "reserved offset " << at;
}

TEST(CountryBuffer, TerritoryOfALocaleName) {
  // The territory runs from behind the underscore to the first dot or at sign, or to the end of
  // the name. Names without an underscore have none and yield an empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"da_DK.UTF-8", "DK"},
      {"de_DE@euro", "DE"},
      {"sr_RS.UTF-8@latin", "RS"},
      {"nb_NO", "NO"},
      {"C", ""},
      {"C.UTF-8", ""},
      {"POSIX", ""},
  };
  for (const auto& [name, territory] : cases) EXPECT_EQ(Pc::TerritoryOf(name), territory);
}

TEST(CountryBuffer, CountryCodeOfATerritory) {
  // The empty and unknown territories fall back to code 1, the same as US. The lookup is
  // case-sensitive, which is why "dk" gives 1 and not 45.
  const std::pair<const char*, uint16_t> cases[] = {
      {"US", 1},  {"DK", 45}, {"NO", 47}, {"SE", 46}, {"FI", 358}, {"DE", 49},
      {"GB", 44}, {"CA", 2},  {"JP", 81}, {"", 1},    {"ZZ", 1},   {"dk", 1},
  };
  for (const auto& [territory, code] : cases)
    EXPECT_EQ(Pc::CountryCodeOf(territory), code) << '"' << territory << '"';
}

class DosServiceTest : public QrfTest::PlatformTest {};

TEST_F(DosServiceTest, VersionIsFive) {
  RegisterBlock regs;
  regs.AX = 0x3000;
  Pc::ServiceCall(0x21, regs);
  EXPECT_EQ(regs.AX, 0x0005);  // AL 5 major, AH 0 minor
}

TEST_F(DosServiceTest, CountryFillsExactlyTheBufferAtDsDx) {
  // LC_ALL outranks LANG and the other locale variables. The C locale has no territory, which
  // leads to the fallback code 1 expected in BX.
  ScopedEnv lcAll("LC_ALL", "C");
  const uint16_t at = 0x0100;
  // The 40 marked bytes are three guards, the 34 of the buffer and three more guards, so a write
  // just before or behind the buffer shows.
  for (uint16_t i = 0; i < 40; ++i) *Pc::MemoryAt(Pc::TransferSeg, at - 3 + i) = 0xEE;
  *Pc::MemoryAt(Pc::CaseMapSeg, Pc::CaseMapOff) = 0;
  RegisterBlock regs;
  regs.AX = 0x3800;
  regs.DS = Pc::TransferSeg;
  regs.DX = at;
  // Carry starts out set, so finding it clear afterwards proves that the service cleared it.
  regs.Flags = CarryFlag;
  Pc::ServiceCall(0x21, regs);

  EXPECT_EQ(regs.Flags & CarryFlag, 0);
  EXPECT_EQ(regs.BX, 1);
  // Built by the same functions the service calls, so this compares only the copy into memory; the
  // contents are covered by the CountryBuffer tests. It has to run while lcAll is still in force.
  const CountryBuffer expected = Pc::MakeCountryBuffer(Pc::ReadHostNational());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(*Pc::MemoryAt(Pc::TransferSeg, static_cast<uint16_t>(at + i)), expected[i])
        << "offset " << i;
  EXPECT_EQ(*Pc::MemoryAt(Pc::TransferSeg, at - 1), 0xEE);
  EXPECT_EQ(*Pc::MemoryAt(Pc::TransferSeg, at + 34), 0xEE);
  EXPECT_EQ(*Pc::MemoryAt(Pc::CaseMapSeg, Pc::CaseMapOff), 0xCB);  // RETF
}

TEST_F(DosServiceTest, OtherCountryFunctionsAreNotEmulated) {
  for (uint16_t dx : {uint16_t{0x0000}, uint16_t{0xFFFF}}) {
    RegisterBlock regs;
    // Each pass meets a different half of the refusal in GetCountryInfo: 3800h has AL = 0 and
    // fails on DX = FFFFh, while 382Dh fails on AL = 2Dh, which is 45.
    regs.AX = dx == 0xFFFF ? 0x3800 : 0x382D;  // set the country; ask for country 45
    regs.DS = Pc::TransferSeg;
    regs.DX = dx;
    const uint16_t ax = regs.AX;
    Pc::ServiceCall(0x21, regs);
    EXPECT_EQ(regs.Flags & CarryFlag, CarryFlag);
    // BX was not assigned above, so the expected zero is its initial value, left alone by the
    // refusal.
    EXPECT_EQ(std::tie(regs.AX, regs.BX, regs.DX), std::make_tuple(ax, uint16_t{0}, dx));
  }
}

TEST(HostClock, LocalTimeWithHundredthsAndDayOfWeek) {
  ScopedEnv tz("TZ", "UTC0");
  struct Case {
    time_t seconds;
    long nanoseconds;
    std::tuple<int, int, int, int, int, int, int, int> clock;  // y m d dow h m s hundredths
  };
  // Hundredths are cut off, not rounded: 899999999 ns gives 89, and 999999999 ns gives 99 where
  // rounding would give an impossible 100. The first case is a Thursday, day 4 counted from
  // Sunday.
  const Case cases[] = {
      {0, 0, {1970, 1, 1, 4, 0, 0, 0, 0}},
      {1709214307, 899999999, {2024, 2, 29, 4, 13, 45, 7, 89}},
      {1709251199, 999999999, {2024, 2, 29, 4, 23, 59, 59, 99}},
  };
  for (const Case& c : cases) {
    const Pc::DosClock k = Pc::HostClockAt(c.seconds, c.nanoseconds);
    EXPECT_EQ(std::tuple(int(k.year), int(k.month), int(k.day), int(k.dayOfWeek), int(k.hour),
                         int(k.minute), int(k.second), int(k.hundredths)),
              c.clock)
        << c.seconds;
  }
  // POSIX zone strings count westward, so CET-1 lies one hour east of UTC and 23:59:59 becomes
  // 00:59:59 of the next day. This object is destroyed before tz, so TZ goes back to UTC0 first
  // and then to its original value.
  ScopedEnv copenhagen("TZ", "CET-1");
  EXPECT_EQ(Pc::HostClockAt(1709251199, 0).day, 1);  // already 1 March there
}

TEST_F(DosServiceTest, TimeAndDateComeInTheirRegisters) {
  RegisterBlock time;
  time.AX = 0x2C00;
  Pc::ServiceCall(0x21, time);
  // The host clock keeps running, so only the range of each field can be checked.
  EXPECT_LT(HighByte(time.CX), 24);
  EXPECT_LT(LowByte(time.CX), 60);
  EXPECT_LT(HighByte(time.DX), 60);
  EXPECT_LT(LowByte(time.DX), 100);

  RegisterBlock date;
  date.AX = 0x2A00;
  Pc::ServiceCall(0x21, date);
  // A tm counts years from 1900 and months from 0, hence the shifts here and back again in the
  // comparison.
  tm day{};
  day.tm_year = date.CX - 1900;
  day.tm_mon = HighByte(date.DX) - 1;
  day.tm_mday = LowByte(date.DX);
  // Noon keeps the date from slipping to a neighbouring day if mktime adjusts for daylight saving
  // time.
  day.tm_hour = 12;
  // mktime also fills in tm_wday from the date, which gives an independent value to hold against
  // the day of the week in AL.
  ASSERT_NE(mktime(&day), time_t(-1));
  // A date that mktime had to carry over (month and day swapped) would move.
  EXPECT_EQ(std::make_tuple(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, day.tm_wday),
            std::make_tuple(int(date.CX), int(HighByte(date.DX)), int(LowByte(date.DX)),
                            int(LowByte(date.AX))));
}

}  // namespace
