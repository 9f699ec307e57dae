// Text helpers of the query window: trimming of space characters and a lenient
// integer reading that never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace consulta {

// The text without its leading space characters (code 32 only; tabs stay).
std::string TrimLeftSpaces(std::string_view text);
// The text without its trailing space characters (code 32 only).
std::string TrimRightSpaces(std::string_view text);
// TrimRightSpaces of TrimLeftSpaces; a text of spaces alone gives the empty text.
std::string TrimSpaces(std::string_view text);

// Reads a 32-bit integer and never fails. Leading spaces, one optional sign, then a
// decimal number or a hexadecimal one introduced by "$", "x", "X", "0x" or "0X".
// Reading stops at the first character that is not a digit of the number; the value
// of the digits before it is returned with its sign ("-5a" gives -5, "12a" gives 12,
// "abc" gives 0). A text of spaces alone gives 0. A decimal number stops before the
// digit that would take it out of the 32-bit signed range; a hexadecimal number
// reads at most eight digits, taken as the 32 bits of a signed value.
int32_t TextToIntOrZero(std::string_view text);

}  // namespace consulta
