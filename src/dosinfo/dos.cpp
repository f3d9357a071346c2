#include "dosinfo/dos.h"

#include "pc/memory.h"
#include "pc/service.h"

namespace QWdos {
namespace {

constexpr uint8_t DosInt = 0x21;

// The country buffer in the layout of DOS 3 and later (older systems fill
// another layout, which is read as this one all the same).
constexpr uint16_t CountryBufferBytes = 34;
constexpr uint16_t DateFormatAt = 0x00;
constexpr uint16_t CurrencyAt = 0x02;
constexpr uint16_t ThousandsAt = 0x07;
constexpr uint16_t DecimalAt = 0x09;
constexpr uint16_t DateSepAt = 0x0B;
constexpr uint16_t TimeSepAt = 0x0D;
constexpr uint16_t CurrencyFormatAt = 0x0F;
constexpr uint16_t CurrencyDigitsAt = 0x10;
constexpr uint16_t TimeFormatAt = 0x11;
constexpr uint16_t CaseMapAt = 0x12;
constexpr uint16_t ListSepAt = 0x16;
constexpr size_t CurrencySymbolChars = 6;
constexpr size_t AsciizMaxChars = 79;

// The system version as a number: function 30h, AL major, AH minor.
double DosVersion() {
  RegisterBlock regs;
  regs.AX = 0x3000;
  Pc::ServiceCall(DosInt, regs);
  return LowByte(regs.AX) + HighByte(regs.AX) / 100.0;
}

// The national settings of the current country: function 38h, AL = 0, with
// DS:DX on a buffer in the transfer area.
void GetCountry(CountryInfo& info) {
  const uint16_t seg = Pc::TransferSeg, off = 0;
  auto byteAt = [&](uint16_t at) { return *Pc::MemoryAt(seg, off + at); };
  auto wordAt = [&](uint16_t at) { return MakeWord(byteAt(at + 1), byteAt(at)); };
  auto charAt = [&](uint16_t at) { return static_cast<char>(byteAt(at)); };
  // The answer is not checked: a failed query leaves the buffer as cleared here.
  for (uint16_t i = 0; i < CountryBufferBytes; ++i) *Pc::MemoryAt(seg, off + i) = 0;

  RegisterBlock regs;
  regs.AX = 0x3800;
  regs.DS = seg;
  regs.DX = off;
  Pc::ServiceCall(DosInt, regs);

  info.CountryCode = regs.BX;
  info.DateFormat = LowByte(wordAt(DateFormatAt));
  info.DateSep = charAt(DateSepAt);
  info.TimeSep = charAt(TimeSepAt);
  info.TimeFormat = byteAt(TimeFormatAt);
  info.CurrencySymbol =
      AsciizToText(Pc::MemoryAt(seg, off + CurrencyAt)).substr(0, CurrencySymbolChars);
  info.CurrencyFormat = byteAt(CurrencyFormatAt);
  info.ThousandsSep = charAt(ThousandsAt);
  info.DecimalSep = charAt(DecimalAt);
  info.CurrencyDigits = byteAt(CurrencyDigitsAt);
  info.ListSep = charAt(ListSepAt);
  info.CaseMap = static_cast<uint32_t>(wordAt(CaseMapAt + 2)) << 16 | wordAt(CaseMapAt);
}

}  // namespace

void NoTime(uint16_t&, uint16_t&, uint16_t&, uint16_t&) {}
void NoDate(uint16_t&, uint16_t&, uint16_t&, uint16_t&) {}

void SystemTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
  RegisterBlock regs;
  regs.AX = 0x2C00;
  Pc::ServiceCall(DosInt, regs);
  hour = HighByte(regs.CX);
  minute = LowByte(regs.CX);
  second = HighByte(regs.DX);
  hundredths = LowByte(regs.DX);
}

void SystemDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dayOfWeek) {
  RegisterBlock regs;
  regs.AX = 0x2A00;
  Pc::ServiceCall(DosInt, regs);
  year = regs.CX;
  month = HighByte(regs.DX);
  day = LowByte(regs.DX);
  dayOfWeek = LowByte(regs.AX);
}

void StampNow(DateTimeRec& record) {
  uint16_t hundredths = 0, dayOfWeek = 0;
  TimeHook(record.Hour, record.Minute, record.Second, hundredths);
  DateHook(record.Year, record.Month, record.Day, dayOfWeek);
}

std::string AsciizToText(const void* address) {
  const char* text = static_cast<const char*>(address);
  size_t length = 0;
  while (length < AsciizMaxChars && text[length] != 0) ++length;
  return std::string(text, length);
}

void StartUp() {
  TimeHook = SystemTime;
  DateHook = SystemDate;
  DosVer = DosVersion();
  GetCountry(Country);
}

}  // namespace QWdos
