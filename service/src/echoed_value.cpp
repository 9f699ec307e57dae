#include "echoed_value.h"

namespace consulta {

std::string Echoed(std::string_view value) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A character starts at every byte that does not continue a UTF-8 sequence.
    if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
    if (++characters > kMaxEchoedCharacters) return std::string(value.substr(0, i)) + "...";
  }
  return std::string(value);
}

}  // namespace consulta
