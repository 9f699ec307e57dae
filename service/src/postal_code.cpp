/*
 * Keeps the digits of postal-code text and skips '-', '.', space and tab; any other character, or
 * a digit count other than eight, gives nullopt.
 */
#include "consulta/postal_code.h"

namespace consulta {

std::optional<std::string> CepDigits(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9')
      digits += c;
    else if (c != '-' && c != '.' && c != ' ' && c != '\t')
      return std::nullopt;
  }
  if (digits.size() != 8) return std::nullopt;
  return digits;
}

}  // namespace consulta
