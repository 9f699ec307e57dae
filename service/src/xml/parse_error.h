// The failure of an XML read: the reader's reason, the line and the first 40 characters
// of that source line, raised as EDOMParseError. No libxml2 here.
#pragma once

#include <string>
#include <string_view>

namespace consulta::xml {

// The first 40 characters of line `line` (1-based) of the input, as UTF-8. Bytes that
// do not form UTF-8 (a document in ISO-8859-1, for instance) are taken as Latin-1; a
// document in UTF-16 (known by its byte-order mark) is read as such.
std::string SourceLine(std::string_view bytes, int line);

// Throws EDOMParseError whose message is the reason (without trailing line breaks),
// CR LF, "Line: N", CR LF and the source line.
[[noreturn]] void ThrowParseError(std::string reason, int line, std::string source);

}  // namespace consulta::xml
