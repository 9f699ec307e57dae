// The application title, derived from the executable's file name.
#pragma once

#include <string>
#include <string_view>

namespace consulta {

// The file name without its directory ("/" or "\" separated), cut before its first
// ".", with every character after the first turned to lower case (ASCII and the
// Latin-1 letters; the text is UTF-8).
std::string ApplicationTitle(std::string_view executable_path);

}  // namespace consulta
