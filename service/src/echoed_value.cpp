#include "echoed_value.h"

#include <algorithm>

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

std::string EchoedUrl(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return Echoed(url);
  const std::size_t authority = scheme_end + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
  // The user information ends at the last "@" of the authority.
  const std::size_t at = url.substr(0, authority_end).rfind('@');
  if (at == std::string_view::npos || at < authority) return Echoed(url);
  const std::size_t colon = url.substr(0, at).find(':', authority);
  if (colon == std::string_view::npos) return Echoed(url);
  return Echoed(std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at)));
}

}  // namespace consulta
