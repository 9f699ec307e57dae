// Texts joined into one with a separator between them: lists of codes and names in
// messages, help texts and options.
#pragma once

#include <string>
#include <string_view>

namespace consulta {

// The texts with `separator` between them: {"a", "b"} and ", " give "a, b".
template <typename Texts>
std::string Joined(const Texts& texts, std::string_view separator) {
  std::string joined;
  bool first = true;
  for (const auto& text : texts) {
    if (!first) joined += separator;
    joined += text;
    first = false;
  }
  return joined;
}

}  // namespace consulta
