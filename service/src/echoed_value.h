// Values that come from outside the program (a description's action, address,
// namespace or import location) as messages show them (private header of the library).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace consulta {

// Characters of such a value that a message shows: enough to recognise any real
// address or action, while a value of megabytes cannot flood a log or a terminal.
inline constexpr std::size_t kMaxEchoedCharacters = 512;

// The value as it is when it has at most kMaxEchoedCharacters characters (UTF-8);
// else its first kMaxEchoedCharacters characters followed by "...".
std::string Echoed(std::string_view value);

}  // namespace consulta
