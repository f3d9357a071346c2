// QWdos against a scripted DOS (the interrupt 21h seam) and against the
// emulated DOS that answers from the host's locale and clock.
#include "dosinfo/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pc/memory.h"
#include "pc/service.h"
#include "support/platform.h"
#include "support/run_qrf.h"

namespace {

using QWdos::CountryInfo;
using QWdos::DateTimeRec;

// What the scripted DOS answers, and the function numbers (AX) it was asked for.
struct ScriptedDos {
  uint8_t major = 5, minor = 0;
  std::vector<uint8_t> countryBuffer;  // written at DS:DX; nothing and carry set when empty
  // Goes back in BX, not in the buffer, so CountryCode is the one field that DistinctCountryBuffer
  // doesn't supply.
  uint16_t countryCode = 0;
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
  uint16_t year = 1980;
  uint8_t month = 1, day = 1, dayOfWeek = 2;
  bool dayEndsAfterTime = false;  // the clock passes midnight right after a time query
  // Holds the whole AX, so a test also sees the AL that came with each function number: 0x3800 is
  // function 38h with AL 0.
  std::vector<uint16_t> calls;
};

// The service handler is a plain function that receives nothing but the registers, so the script
// has to live where both it and the tests can reach it.
ScriptedDos& Script() {
  static ScriptedDos script;
  return script;
}

// Logs the call before answering, so a query that fails is listed as well. The function number is
// in AH.
void ScriptedDosService(RegisterBlock& regs) {
  ScriptedDos& s = Script();
  s.calls.push_back(regs.AX);
  switch (HighByte(regs.AX)) {
    case 0x30:
      // DOS returns the major version in AL and the minor in AH: 4.01 comes back as AX = 0104h.
      regs.AX = MakeWord(s.minor, s.major);
      break;
    case 0x38:
      if (s.countryBuffer.empty()) {
        // The failure leaves DS:DX untouched, so whatever the caller's buffer held before is still
        // there.
        regs.Flags |= CarryFlag;
        regs.AX = 2;
        break;
      }
      for (size_t i = 0; i < s.countryBuffer.size(); ++i)
        *Pc::MemoryAt(regs.DS, static_cast<uint16_t>(regs.DX + i)) = s.countryBuffer[i];
      regs.BX = s.countryCode;
      break;
    case 0x2C:
      regs.CX = MakeWord(s.hour, s.minute);
      regs.DX = MakeWord(s.second, s.hundredths);
      // CX and DX are loaded by now, so this answer keeps the old day's time; the change shows
      // from the next date query on.
      if (s.dayEndsAfterTime) {
        s.year = 2024, s.month = 3, s.day = 1, s.dayOfWeek = 5;
      }
      break;
    case 0x2A:
      regs.CX = s.year;
      regs.DX = MakeWord(s.month, s.day);
      SetLowByte(regs.AX, s.dayOfWeek);
      break;
    default:
      Pc::NotEmulated(regs);
  }
}

class ScriptedDosTest : public QrfTest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // The script is static: without this reset, the answers and recorded calls of one test would
    // reach the next.
    Script() = ScriptedDos{};
    Pc::SetServiceHandler(0x21, ScriptedDosService);
  }
  void TearDown() override {
    // The hooks are module variables and outlive a test, so one that emptied them would otherwise
    // leave later stamps without a clock.
    QWdos::TimeHook = QWdos::SystemTime;
    QWdos::DateHook = QWdos::SystemDate;
    PlatformTest::TearDown();
  }
};

// Lets two settings be compared in one expectation. A field added to CountryInfo must be added
// here too, or the comparisons pass over it.
auto Fields(const CountryInfo& c) {
  return std::tuple(c.CountryCode, c.DateFormat, c.DateSep, c.TimeSep, c.TimeFormat,
                    c.CurrencySymbol, c.CurrencyFormat, c.ThousandsSep, c.DecimalSep,
                    c.CurrencyDigits, c.ListSep, c.CaseMap);
}

// A country buffer with a different value in every field, so that a field
// read from the wrong offset shows.
std::vector<uint8_t> DistinctCountryBuffer(const std::string& currency = "kr.") {
  std::vector<uint8_t> buffer(34, 0);
  buffer[0x00] = 0x01;  // day-month-year; the high byte is not part of the format
  buffer[0x01] = 0x07;
  buffer[0x07] = 'h';
  buffer[0x09] = 'p';
  buffer[0x0B] = 'd';
  buffer[0x0D] = 't';
  buffer[0x0F] = 0xA1;
  buffer[0x10] = 0xB2;
  buffer[0x11] = 0xC3;
  buffer[0x12] = 0x34;  // offset 1234h
  buffer[0x13] = 0x12;
  buffer[0x14] = 0x78;  // segment 5678h
  buffer[0x15] = 0x56;
  buffer[0x16] = 'l';
  // The symbol goes last: a long one runs over the fields behind it.
  if (buffer.size() < 0x02 + currency.size() + 1) buffer.resize(0x02 + currency.size() + 1);
  // Copies the closing zero too. "ABCDEFGHIJ" fills 02h to 0Bh and puts its zero at 0Ch, replacing
  // the separators set at 07h, 09h and 0Bh.
  std::memcpy(buffer.data() + 0x02, currency.c_str(), currency.size() + 1);
  return buffer;
}

struct VersionCase {
  uint8_t major, minor;
  double version;
};

TEST_F(ScriptedDosTest, DosVerIsMajorPlusMinorHundredths) {
  // The pair 4, 1 tells hundredths from tenths: it must give 4.01, not 4.1, while 3, 10 gives 3.1.
  for (const VersionCase& c : {VersionCase{5, 0, 5.0}, VersionCase{3, 10, 3.1},
                               VersionCase{4, 1, 4.01}, VersionCase{3, 30, 3.3}}) {
    Script().major = c.major;
    Script().minor = c.minor;
    // No country buffer is set here, so the country query fails each time; the version must come
    // through all the same.
    QWdos::StartUp();
    EXPECT_DOUBLE_EQ(QWdos::DosVer, c.version) << int(c.major) << "." << int(c.minor);
  }
}

TEST_F(ScriptedDosTest, StartUpAsksForVersionThenCountryAndSetsTheHooks) {
  Script().countryBuffer = DistinctCountryBuffer();
  // Emptied first, so that finding the system hooks afterwards proves that StartUp set them.
  QWdos::TimeHook = QWdos::NoTime;
  QWdos::DateHook = QWdos::NoDate;
  QWdos::StartUp();
  EXPECT_EQ(Script().calls, (std::vector<uint16_t>{0x3000, 0x3800}));
  EXPECT_EQ(QWdos::TimeHook, QWdos::SystemTime);
  EXPECT_EQ(QWdos::DateHook, QWdos::SystemDate);
}

TEST_F(ScriptedDosTest, CountryTakesEveryFieldFromItsOffset) {
  Script().countryBuffer = DistinctCountryBuffer();
  Script().countryCode = 45;
  QWdos::StartUp();
  CountryInfo want;
  want.CountryCode = 45;
  want.DateFormat = 1;
  want.DateSep = 'd';
  want.TimeSep = 't';
  // The whole byte is expected, not just the clock bit.
  want.TimeFormat = 0xC3;
  want.CurrencySymbol = "kr.";
  want.CurrencyFormat = 0xA1;
  want.ThousandsSep = 'h';
  want.DecimalSep = 'p';
  want.CurrencyDigits = 0xB2;
  want.ListSep = 'l';
  // The buffer's words are little-endian: 78h 56h is segment 5678h, for the high word, and 34h 12h
  // is offset 1234h, for the low.
  want.CaseMap = 0x56781234;
  EXPECT_EQ(Fields(QWdos::Country), Fields(want));
}

TEST_F(ScriptedDosTest, CurrencySymbolIsCutToSixCharacters) {
  struct Case {
    std::string inBuffer, symbol;
  };
  // "ABCDEF" ends at 07h, over the thousands separator, and its sixth letter still counts.
  // "ABCDEFGHIJ" has no zero within reach, so there the limit ends the symbol.
  for (const Case& c : {Case{"Fr.x", "Fr.x"}, Case{"", ""}, Case{"ABCDEF", "ABCDEF"},
                        Case{"ABCDEFGHIJ", "ABCDEF"}}) {
    Script().countryBuffer = DistinctCountryBuffer(c.inBuffer);
    QWdos::StartUp();
    EXPECT_EQ(QWdos::Country.CurrencySymbol, c.symbol) << "buffer holds \"" << c.inBuffer << '"';
  }
}

TEST_F(ScriptedDosTest, FailedCountryQueryLeavesEmptySettings) {
  // Left over from an earlier use of the transfer area.
  for (uint16_t i = 0; i < 64; ++i) *Pc::MemoryAt(Pc::TransferSeg, i) = 'x';
  // The script's buffer is empty after SetUp, so the query sets carry and writes nothing. Settings
  // read from the area regardless would show 'x' in their separators.
  QWdos::StartUp();
  EXPECT_EQ(Fields(QWdos::Country), Fields(CountryInfo{}));
}

TEST(AsciizToText, StopsAtTheZeroByteOrAfter79Characters) {
  struct Case {
    std::string bytes;
    size_t length;
  };
  // The lengths 78, 79 and 80 straddle the limit. The "ABC" case passes its length explicitly,
  // because a string built from the bare literal would stop at the first zero.
  const Case cases[] = {
      {std::string(1, '\0'), 0},  {std::string("ABC\0DEF\0", 8), 3}, {std::string(78, 'x'), 78},
      {std::string(79, 'x'), 79}, {std::string(80, 'x'), 79},        {std::string(200, 'x'), 79},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QWdos::AsciizToText(c.bytes.c_str()), c.bytes.substr(0, c.length))
        << c.bytes.size() << " bytes";
  }
}

TEST(AsciizToText, KeepsBytesOfTheCodePage) {
  const unsigned char text[] = {0x86, 0x91, 0x9B, 0xFF, 0};  // å æ ø and the hard blank
  EXPECT_EQ(QWdos::AsciizToText(text), "\x86\x91\x9B\xFF");
}

// The order in which replaced hooks were run.
std::vector<std::string>& HookCalls() {
  // Hooks are plain function pointers, so the lambdas below can't capture a local list and record
  // here instead.
  static std::vector<std::string> calls;
  return calls;
}

TEST(StampNow, TakesTheTimeBeforeTheDateThroughTheHooks) {
  HookCalls().clear();
  QWdos::TimeHook = [](uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    HookCalls().push_back("time");
    hour = 23, minute = 59, second = 58, hundredths = 99;
  };
  QWdos::DateHook = [](uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dayOfWeek) {
    HookCalls().push_back("date");
    year = 2024, month = 2, day = 29, dayOfWeek = 4;
  };
  // No field starts with a value the hooks give, so one that StampNow missed would show.
  DateTimeRec stamp{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  QWdos::StampNow(stamp);
  EXPECT_EQ(HookCalls(), (std::vector<std::string>{"time", "date"}));
  EXPECT_EQ(std::tie(stamp.Year, stamp.Month, stamp.Day, stamp.Hour, stamp.Minute, stamp.Second),
            std::make_tuple(2024, 2, 29, 23, 59, 58));
  // A plain TEST has no TearDown to restore the hooks. A failed EXPECT doesn't leave the function,
  // so these lines still run.
  QWdos::TimeHook = QWdos::SystemTime;
  QWdos::DateHook = QWdos::SystemDate;
}

TEST(StampNow, EmptyHooksLeaveTheRecordAsItWas) {
  QWdos::TimeHook = QWdos::NoTime;
  QWdos::DateHook = QWdos::NoDate;
  // Six different values, so that a cleared or swapped field would show.
  DateTimeRec stamp{1, 2, 3, 4, 5, 6};
  QWdos::StampNow(stamp);
  EXPECT_EQ(std::tie(stamp.Year, stamp.Month, stamp.Day, stamp.Hour, stamp.Minute, stamp.Second),
            std::make_tuple(1, 2, 3, 4, 5, 6));
  QWdos::TimeHook = QWdos::SystemTime;
  QWdos::DateHook = QWdos::SystemDate;
}

TEST_F(ScriptedDosTest, DefaultHooksAskTheSystemAndCanPairTimeWithTheNextDay) {
  ScriptedDos& s = Script();
  s.hour = 23, s.minute = 59, s.second = 59, s.hundredths = 99;
  s.year = 2024, s.month = 2, s.day = 29, s.dayOfWeek = 4;
  s.dayEndsAfterTime = true;
  QWdos::StartUp();
  // Drops the two start-up queries, leaving just those of the stamp.
  s.calls.clear();
  DateTimeRec stamp;
  QWdos::StampNow(stamp);
  // The time is taken at 23:59:59 on 29 February, then the script moves on to 1 March, so the
  // stamp reads 1 March 23:59:59, almost a day ahead.
  EXPECT_EQ(s.calls, (std::vector<uint16_t>{0x2C00, 0x2A00}));
  EXPECT_EQ(std::tie(stamp.Year, stamp.Month, stamp.Day, stamp.Hour, stamp.Minute, stamp.Second),
            std::make_tuple(2024, 3, 1, 23, 59, 59));
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // An unset variable and an empty one are different states: the first is removed again, the
    // second set back to "".
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Not copied: the name must outlive the object, as the string literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

CountryInfo WantedCountry(uint16_t code, uint16_t dateFormat, char dateSep, char timeSep,
                          uint8_t timeFormat, const std::string& currency, uint8_t currencyFormat,
                          char thousands, char decimal, uint8_t digits, char list) {
  CountryInfo c;
  c.CountryCode = code, c.DateFormat = dateFormat, c.DateSep = dateSep, c.TimeSep = timeSep;
  c.TimeFormat = timeFormat, c.CurrencySymbol = currency, c.CurrencyFormat = currencyFormat;
  c.ThousandsSep = thousands, c.DecimalSep = decimal, c.CurrencyDigits = digits, c.ListSep = list;
  c.CaseMap = 0x00700000;  // 0070:0000, the emulated DOS's case-mapping routine
  return c;
}

TEST(HostCountry, CLocaleGivesTheDefaultCountryWithTheCLocalesFormats) {
  // Puts the emulated DOS back in place of a scripted handler, so that StartUp's queries are
  // answered from the host's locale.
  Pc::ResetServiceHandlers();
  ScopedEnv lcAll("LC_ALL", "C");
  QWdos::StartUp();
  // C's dates are %m/%d/%y and its times %H:%M:%S; it has no currency and no
  // grouping, which DOS's default country (USA) fills in.
  EXPECT_EQ(Fields(QWdos::Country),
            Fields(WantedCountry(1, 0, '/', ':', 1, "$", 0, ',', '.', 2, ',')));
  EXPECT_EQ(*Pc::MemoryAt(0x0070, 0x0000), 0xCB);  // a far return, never called
}

TEST(HostCountry, DanishLocaleGivesDenmark) {
  // Declared before the two ScopedEnv objects and so destroyed after them: the environment no
  // longer points into the folder when it goes.
  QrfTest::ScratchDir localeDir;
  const std::string target = localeDir / "da_DK.UTF-8";
  const std::string command = "localedef -i da_DK -f UTF-8 '" + target + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // The written file decides, not localedef's exit status, which is just reported when the test is
  // skipped.
  if (!QrfTest::FileExists(target + "/LC_MONETARY"))
    GTEST_SKIP() << "localedef could not make da_DK.UTF-8 (status " << status << ")";
  Pc::ResetServiceHandlers();
  ScopedEnv locPath("LOCPATH", localeDir.Path());
  ScopedEnv lcAll("LC_ALL", "da_DK.UTF-8");
  QWdos::StartUp();
  EXPECT_EQ(Fields(QWdos::Country),
            Fields(WantedCountry(45, 1, '-', ':', 1, "kr.", 2, '.', ',', 2, ';')));
}

}  // namespace
