// QWdos: the operating system's version and national settings, asked for
// once at start-up and kept in module variables, and the time stamp taken
// through two replaceable clock hooks.
#pragma once

#include <cstdint>
#include <string>

namespace QWdos {

// The national settings as the system's country query gives them.
struct CountryInfo {
  uint16_t CountryCode = 0;
  uint16_t DateFormat = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char DateSep = 0;
  char TimeSep = 0;
  uint8_t TimeFormat = 0;      // bit 0 set: a 24-hour clock
  std::string CurrencySymbol;  // at most 6 characters
  uint8_t CurrencyFormat = 0;
  char ThousandsSep = 0;
  char DecimalSep = 0;
  uint8_t CurrencyDigits = 0;  // digits after the decimal separator in amounts
  char ListSep = 0;
  // The far address of the system's case-mapping routine: segment in the
  // high word, offset in the low. Kept, never called.
  uint32_t CaseMap = 0;
};

struct DateTimeRec {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

using TimeHookProc = void (*)(uint16_t& hour, uint16_t& minute, uint16_t& second,
                              uint16_t& hundredths);
using DateHookProc = void (*)(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dayOfWeek);

// The module's empty hooks: they leave every out-parameter as it was.
void NoTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
void NoDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dayOfWeek);

// The system's time query (function 2Ch) and date query (function 2Ah): the
// hooks' defaults. The day of the week counts from 0, Sunday.
void SystemTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
void SystemDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dayOfWeek);

// The system version, major plus minor / 100 (4.01 for DOS 4.01); set at start-up.
inline double DosVer = 0;
// The national settings; set at start-up.
inline CountryInfo Country;
// Replaceable clock hooks: empty until start-up sets them to SystemTime and SystemDate.
inline TimeHookProc TimeHook = NoTime;
inline DateHookProc DateHook = NoDate;

// Fills `record` with the date and time now: first TimeHook gives the hour,
// minute and second, then DateHook the year, month and day (so a stamp at
// midnight can pair one day's time with the next day's date). The
// hundredths and the day of the week are dropped.
void StampNow(DateTimeRec& record);

// The characters at `address` before the first zero byte, at most 79 of
// them: never reads more than 79 bytes.
std::string AsciizToText(const void* address);

// The module's start-up: sets the hooks to their defaults, then asks for the
// version (DosVer) and the national settings (Country). Every module variable
// is set afresh, so running it again starts the module over.
void StartUp();

}  // namespace QWdos
