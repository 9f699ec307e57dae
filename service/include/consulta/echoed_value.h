// Texts that come from outside the program (a peer's message or fault, a description's
// action, address or import location, a CSV file's column, an option's value) as
// messages show them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace consulta {

// Characters of such a value that a message shows: enough to recognise any real
// address or action, while a value of megabytes cannot flood a log or a terminal.
inline constexpr std::size_t kMaxEchoedCharacters = 512;

// The value as it is when it has at most kMaxEchoedCharacters characters (UTF-8);
// else its first kMaxEchoedCharacters characters followed by "...". Every message that
// quotes outside text quotes it through this.
std::string Echoed(std::string_view value);

// A URL as Echoed shows it, with the password of any user information before its host
// ("https://user:secret@host/") written as "***", so that no message ever shows one.
std::string EchoedUrl(std::string_view url);

}  // namespace consulta
