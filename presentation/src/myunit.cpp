/*
 * Trims only the space character, not tabs or line breaks, from one or both ends, and text made
 * only of spaces gives an empty string. TextToIntOrZero passes its text to ReadLeadingInt32.
 */
#include "consulta/presentation/myunit.h"

#include <cstdint>

#include "consulta/lexical.h"

namespace consulta {

std::string TrimLeftSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first));
}

std::string TrimRightSpaces(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return {};
  return std::string(text.substr(0, last + 1));
}

std::string TrimSpaces(std::string_view text) { return TrimRightSpaces(TrimLeftSpaces(text)); }

int32_t TextToIntOrZero(std::string_view text) { return ReadLeadingInt32(text); }

}  // namespace consulta
