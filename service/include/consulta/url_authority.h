// Where the authority of a URL lies ("scheme://user:password@host:port/..."): what the
// messages that hide a URL's password and the labels that name its host both look at.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace consulta {

// Offsets into a URL of its authority: the text from just after "://" up to the first
// "/", "?" or "#" after it, or to the URL's end.
struct UrlAuthority {
  std::size_t begin = 0;  // just after "://"
  std::size_t host = 0;   // just after the last "@" of the authority; `begin` when none
  std::size_t end = 0;

  // Whether a user (and maybe a password) comes before the host, ended by that "@".
  bool HasUserInfo() const { return host != begin; }
};

// The URL's authority; nullopt when the URL has no "://".
std::optional<UrlAuthority> FindUrlAuthority(std::string_view url);

}  // namespace consulta
