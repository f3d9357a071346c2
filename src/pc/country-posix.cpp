#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "pc/country.h"

namespace Pc {
namespace {

// The locale name the environment gives `category`, as setlocale(…, "")
// would choose it.
std::string EnvironmentLocaleName(const char* category) {
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "C";
}

int Number(char value) {
  return value == CHAR_MAX ? -1 : value;
}

}  // namespace

HostNational ReadHostNational() {
  HostNational host;
  // A locale object of our own, so the program's global locale stays "C";
  // only the categories read below (loading the others as well, collation
  // above all, took newlocale twice the instructions).
  constexpr int Categories = LC_CTYPE_MASK | LC_NUMERIC_MASK | LC_MONETARY_MASK | LC_TIME_MASK;
  locale_t locale = newlocale(Categories, "", static_cast<locale_t>(0));
  const bool fromEnvironment = locale != static_cast<locale_t>(0);
  if (!fromEnvironment) locale = newlocale(Categories, "C", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return host;

  // localeconv answers for the calling thread's locale.
  const locale_t previous = uselocale(locale);
  const lconv* conv = localeconv();
  host.decimalPoint = conv->decimal_point;
  host.thousandsSep = conv->thousands_sep;
  host.currencySymbol = conv->currency_symbol;
  host.intCurrSymbol = conv->int_curr_symbol;
  host.csPrecedes = Number(conv->p_cs_precedes);
  host.sepBySpace = Number(conv->p_sep_by_space);
  host.positiveSign = conv->positive_sign;
  host.signPosn = Number(conv->p_sign_posn);
  host.fracDigits = Number(conv->frac_digits);
  uselocale(previous);

  host.dateFormat = nl_langinfo_l(D_FMT, locale);
  host.timeFormat = nl_langinfo_l(T_FMT, locale);
  host.utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  if (fromEnvironment) host.territory = TerritoryOf(EnvironmentLocaleName("LC_MONETARY"));
  return host;
}

}  // namespace Pc
