// The application title, derived from the executable's file name.
#pragma once

#include <string>
#include <string_view>

namespace consulta {

// The file name without its directory ("/" or "\" separated), cut before its first
// ".", with every character after the first turned to lower case by the Unicode case
// mapping (the text is UTF-8; bytes that are not UTF-8 pass unchanged).
std::string ApplicationTitle(std::string_view executable_path);

}  // namespace consulta
