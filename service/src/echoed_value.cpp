#include "echoed_value.h"

#include <optional>

#include "consulta/url_authority.h"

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
  const std::optional<UrlAuthority> authority = FindUrlAuthority(url);
  if (!authority || !authority->HasUserInfo()) return Echoed(url);
  // The password follows the first ":" of the user information.
  const std::size_t at = authority->host - 1;
  const std::size_t colon = url.substr(0, at).find(':', authority->begin);
  if (colon == std::string_view::npos) return Echoed(url);
  return Echoed(std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at)));
}

}  // namespace consulta
