#include "pc/country.h"

#include <optional>
#include <vector>

#include "pc/codepage.h"

namespace Pc {
namespace {

// The buffer's layout in DOS 3 and later; every text field is zero-terminated.
constexpr size_t DateFormatAt = 0x00;      // word: 0 m-d-y, 1 d-m-y, 2 y-m-d
constexpr size_t CurrencyAt = 0x02;        // 5 bytes: at most 4 characters
constexpr size_t ThousandsAt = 0x07;       // 2 bytes
constexpr size_t DecimalAt = 0x09;         // 2 bytes
constexpr size_t DateSepAt = 0x0B;         // 2 bytes
constexpr size_t TimeSepAt = 0x0D;         // 2 bytes
constexpr size_t CurrencyFormatAt = 0x0F;  // bit 0 symbol behind, bit 1 blank between
constexpr size_t CurrencyDigitsAt = 0x10;
constexpr size_t TimeFormatAt = 0x11;  // bit 0: 24-hour clock
constexpr size_t CaseMapAt = 0x12;     // far address: offset word, segment word
constexpr size_t ListSepAt = 0x16;     // 2 bytes; 18h to 21h stay zero
constexpr size_t CurrencyChars = 4;

// DOS country codes, mostly the international telephone prefixes.
struct CountryCode {
  std::string_view territory;
  uint16_t code;
};
constexpr CountryCode CountryCodes[] = {
    {"AT", 43}, {"AU", 61}, {"BE", 32},  {"BR", 55},  {"CA", 2},   {"CH", 41}, {"CN", 86},
    {"CZ", 42}, {"DE", 49}, {"DK", 45},  {"ES", 34},  {"FI", 358}, {"FR", 33}, {"GB", 44},
    {"GR", 30}, {"HU", 36}, {"IL", 972}, {"IS", 354}, {"IT", 39},  {"JP", 81}, {"KR", 82},
    {"NL", 31}, {"NO", 47}, {"PL", 48},  {"PT", 351}, {"RU", 7},   {"SE", 46}, {"SK", 42},
    {"TR", 90}, {"TW", 88}, {"US", 1},
};

// A host text in code page 865, or nothing when one of its characters has no
// form there. Outside UTF-8 locales only ASCII is understood.
std::optional<std::string> InCodePage(std::string_view text, bool utf8) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return std::string(text);
  if (!utf8) return std::nullopt;
  std::string pc = HostToPc(text);
  // HostToPc hands text without a code-page form back unchanged; converted
  // text is shorter, since every non-ASCII character takes two bytes or more.
  if (pc.size() < text.size()) return pc;
  return std::nullopt;
}

// The first character of `text` in the code page, or `fallback` when there
// is none or it has no form there.
char FirstChar(std::string_view text, bool utf8, char fallback) {
  std::optional<std::string> pc = InCodePage(text, utf8);
  return pc && !pc->empty() ? (*pc)[0] : fallback;
}

// One conversion of a strftime format and the literal text in front of it.
struct Conversion {
  char letter;
  std::string before;
};

// The conversions of a strftime format in order, with the composite ones
// (%D, %F, %T, %R, %r) written out and flags, widths and the E and O
// modifiers dropped.
std::vector<Conversion> Conversions(std::string_view format) {
  std::vector<Conversion> out;
  std::string literal;
  constexpr std::string_view flags = "_-0^#";
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      literal += format[i];
      continue;
    }
    ++i;
    while (i < format.size() && flags.find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
    if (i >= format.size()) break;
    const char letter = format[i];
    std::string_view composite;
    switch (letter) {
      case '%':
        literal += '%';
        continue;
      case 'n':
        literal += '\n';
        continue;
      case 't':
        literal += '\t';
        continue;
      case 'D':
        composite = "%m/%d/%y";
        break;
      case 'F':
        composite = "%Y-%m-%d";
        break;
      case 'T':
        composite = "%H:%M:%S";
        break;
      case 'R':
        composite = "%H:%M";
        break;
      case 'r':
        composite = "%I:%M:%S %p";
        break;
      default:
        break;
    }
    if (composite.empty()) {
      out.push_back({letter, literal});
    } else {
      std::vector<Conversion> inner = Conversions(composite);
      inner.front().before.insert(0, literal);
      out.insert(out.end(), inner.begin(), inner.end());
    }
    literal.clear();
  }
  return out;
}

// 'd', 'm' or 'y' for a conversion that writes that part of a date, else 0.
char DatePart(char letter) {
  constexpr std::string_view days = "de", months = "mbhB", years = "yYCGg";
  if (days.find(letter) != std::string_view::npos) return 'd';
  if (months.find(letter) != std::string_view::npos) return 'm';
  if (years.find(letter) != std::string_view::npos) return 'y';
  return 0;
}

struct DateLayout {
  uint16_t format = 0;  // DOS's default, USA: month-day-year
  char separator = '-';
};

DateLayout DateLayoutOf(const HostNational& host) {
  DateLayout layout;
  std::string order;
  for (const Conversion& conversion : Conversions(host.dateFormat)) {
    const char part = DatePart(conversion.letter);
    if (!part || order.find(part) != std::string::npos) continue;
    if (order.size() == 1) layout.separator = FirstChar(conversion.before, host.utf8, '-');
    order += part;
  }
  if (!order.empty() && order[0] == 'd') layout.format = 1;
  if (!order.empty() && order[0] == 'y') layout.format = 2;
  return layout;
}

struct TimeLayout {
  bool twentyFourHour = false;  // DOS's default, USA: a 12-hour clock
  char separator = ':';
};

TimeLayout TimeLayoutOf(const HostNational& host) {
  TimeLayout layout;
  const std::vector<Conversion> conversions = Conversions(host.timeFormat);
  for (size_t i = 0; i < conversions.size(); ++i) {
    const char letter = conversions[i].letter;
    if (letter != 'H' && letter != 'k' && letter != 'I' && letter != 'l') continue;
    layout.twentyFourHour = letter == 'H' || letter == 'k';
    if (i + 1 < conversions.size())
      layout.separator = FirstChar(conversions[i + 1].before, host.utf8, ':');
    break;
  }
  return layout;
}

// The locale's own symbol when the buffer can hold it, else its international
// code ("EUR" for "€"), else DOS's default "$".
std::string CurrencyOf(const HostNational& host) {
  std::optional<std::string> symbol = InCodePage(host.currencySymbol, host.utf8);
  if (symbol && !symbol->empty() && symbol->size() <= CurrencyChars) return *symbol;
  std::string code = host.intCurrSymbol;
  while (!code.empty() && code.back() == ' ') code.pop_back();
  std::optional<std::string> pcCode = InCodePage(code, host.utf8);
  if (pcCode && !pcCode->empty()) return pcCode->substr(0, CurrencyChars);
  return "$";
}

void PutText(CountryBuffer& buffer, size_t at, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) buffer[at + i] = static_cast<uint8_t>(text[i]);
  buffer[at + text.size()] = 0;
}

void PutChar(CountryBuffer& buffer, size_t at, char c) {
  buffer[at] = static_cast<uint8_t>(c);
  buffer[at + 1] = 0;
}

void PutWord(CountryBuffer& buffer, size_t at, uint16_t word) {
  buffer[at] = static_cast<uint8_t>(word & 0xFF);
  buffer[at + 1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace

std::string TerritoryOf(std::string_view localeName) {
  const size_t underscore = localeName.find('_');
  if (underscore == std::string_view::npos) return {};
  std::string_view territory = localeName.substr(underscore + 1);
  territory = territory.substr(0, territory.find_first_of(".@"));
  return std::string(territory);
}

uint16_t CountryCodeOf(std::string_view territory) {
  for (const CountryCode& entry : CountryCodes)
    if (entry.territory == territory) return entry.code;
  return 1;
}

namespace {

// Whether the C library writes a blank between the currency symbol and an
// amount: always with separation 1; with separation 2 the blank belongs
// between symbol and sign, and where no sign stands beside the symbol (none,
// as usual for amounts above zero, or one elsewhere) it parts symbol and
// amount ("kr. 1.234,56" of da_DK).
bool SymbolSetOffByBlank(const HostNational& host) {
  if (host.sepBySpace == 1) return true;
  if (host.sepBySpace != 2) return false;
  return host.positiveSign.empty() || (host.signPosn != 3 && host.signPosn != 4);
}

}  // namespace

CountryBuffer MakeCountryBuffer(const HostNational& host) {
  CountryBuffer buffer{};
  const DateLayout date = DateLayoutOf(host);
  const TimeLayout time = TimeLayoutOf(host);
  const char decimal = FirstChar(host.decimalPoint, host.utf8, '.');
  // Thousands separators without a code-page form are the narrow and thin
  // blanks of Unicode (fr_FR, nb_NO): a blank shows them best.
  const char thousands = host.thousandsSep.empty() ? (decimal == ',' ? '.' : ',')
                                                   : FirstChar(host.thousandsSep, host.utf8, ' ');

  PutWord(buffer, DateFormatAt, date.format);
  PutText(buffer, CurrencyAt, CurrencyOf(host));
  PutChar(buffer, ThousandsAt, thousands);
  PutChar(buffer, DecimalAt, decimal);
  PutChar(buffer, DateSepAt, date.separator);
  PutChar(buffer, TimeSepAt, time.separator);
  buffer[CurrencyFormatAt] =
      static_cast<uint8_t>((host.csPrecedes == 0 ? 1 : 0) | (SymbolSetOffByBlank(host) ? 2 : 0));
  buffer[CurrencyDigitsAt] = static_cast<uint8_t>(host.fracDigits >= 0 ? host.fracDigits : 2);
  buffer[TimeFormatAt] = time.twentyFourHour ? 1 : 0;
  PutWord(buffer, CaseMapAt, CaseMapOff);
  PutWord(buffer, CaseMapAt + 2, CaseMapSeg);
  // The locale has no list separator; where the comma is the decimal
  // separator, lists take the semicolon.
  PutChar(buffer, ListSepAt, decimal == ',' ? ';' : ',');
  return buffer;
}

}  // namespace Pc
