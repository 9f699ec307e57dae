/*
 * Finds where a URL's authority lies, as offsets into the URL: from just after "://" to the first
 * "/", "?" or "#" or the end, with the host after any user information.
 */
#include "consulta/url_authority.h"

#include <algorithm>

namespace consulta {

std::optional<UrlAuthority> FindUrlAuthority(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  UrlAuthority authority;
  authority.begin = scheme_end + 3;
  authority.end = std::min(url.find_first_of("/?#", authority.begin), url.size());
  // The user information ends at the last "@" of the authority.
  const std::size_t at = url.substr(0, authority.end).rfind('@');
  authority.host = at == std::string_view::npos || at < authority.begin ? authority.begin : at + 1;
  return authority;
}

}  // namespace consulta
