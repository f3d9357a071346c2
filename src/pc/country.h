// The national settings of the emulated DOS: the 34-byte country buffer that
// function 38h fills (the layout of DOS 3 and later), taken from the host's
// locale, and the DOS country code that goes with the locale's territory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Pc {

constexpr size_t CountryBufferBytes = 34;
using CountryBuffer = std::array<uint8_t, CountryBufferBytes>;

// Where the far address at offset 12h of the buffer points: DOS's
// case-mapping routine, here a lone far return (CBh) that nothing calls.
constexpr uint16_t CaseMapSeg = 0x0070;
constexpr uint16_t CaseMapOff = 0x0000;

// The host's national settings as its locale states them, in the locale's
// own characters. A number the locale leaves open is -1.
struct HostNational {
  std::string territory;   // "DK" of da_DK.UTF-8; empty for C and POSIX
  bool utf8 = false;       // the locale's texts are UTF-8; otherwise only ASCII is taken
  std::string dateFormat;  // strftime format of a date (D_FMT)
  std::string timeFormat;  // strftime format of a time (T_FMT)
  std::string decimalPoint, thousandsSep;
  std::string currencySymbol, intCurrSymbol;
  int csPrecedes = -1;       // 1: the currency symbol stands before the amount
  int sepBySpace = -1;       // 1: a blank between symbol and amount; 2: between symbol and sign
  std::string positiveSign;  // the sign of amounts of 0 and more, usually empty
  int signPosn = -1;         // where that sign stands; 3 and 4: right beside the symbol
  int fracDigits = -1;       // digits after the decimal separator in amounts
};

// The settings of the locales that the environment names, category by
// category (LC_ALL, else the category's own variable, else LANG), read afresh
// at every call; the territory is that of the LC_MONETARY locale. When a named
// locale cannot be loaded, the C locale's settings without a territory.
HostNational ReadHostNational();

// The territory of a locale name, "language_TERRITORY.codeset@modifier":
// "DK" of "da_DK.UTF-8"; empty when the name has none ("C", "C.UTF-8").
std::string TerritoryOf(std::string_view localeName);

// The DOS country code of a two-letter territory; 1 (USA, DOS's default
// country) when the table does not know it.
uint16_t CountryCodeOf(std::string_view territory);

// The country buffer for `host`. Whatever the host leaves open, or states in
// characters code page 865 cannot show, takes the value of DOS's default
// country (USA), so every field holds something a DOS program can use.
CountryBuffer MakeCountryBuffer(const HostNational& host);

}  // namespace Pc
