#include "decimal_separators.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace consulta::cli {

std::vector<char> AcceptedDecimalSeparators() {
  std::vector<char> separators{'.'};
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return separators;
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  if (radix != nullptr && std::strlen(radix) == 1 && radix[0] != '.')
    separators.push_back(radix[0]);
  freelocale(user);
  return separators;
}

}  // namespace consulta::cli
