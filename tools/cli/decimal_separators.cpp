/*
 * Lists the accepted decimal separators: "." first, then the user's numeric-locale radix when it
 * differs.
 */
#include "decimal_separators.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace consulta::cli {

std::vector<std::string> AcceptedDecimalSeparators() {
  std::vector<std::string> separators{"."};
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return separators;
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  if (radix != nullptr && radix[0] != '\0' && std::strcmp(radix, ".") != 0)
    separators.emplace_back(radix);
  // The locale is freed only after emplace_back has copied the radix, because that text belongs to
  // the locale.
  freelocale(user);
  return separators;
}

}  // namespace consulta::cli
