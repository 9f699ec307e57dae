// The window's conversion of a text box's content into a double, after the decimal
// separator of the user's regional settings.
#pragma once

#include <string>
#include <string_view>

namespace consulta {

// Converts the whole text: leading spaces, one optional sign, digits with at most one
// decimal separator (at least one digit or the separator; the separator is text, as
// some locales write it with a character beyond ASCII, in UTF-8 like `text`), an optional exponent
// ("E"/"e", optional sign, digits read only while the exponent is below 500), trailing
// spaces, and nothing else. The value is computed in extended precision and rounded
// to the nearest double. A lone separator gives 0.
// Throws EConvertError "'<text>' is not a valid floating point value" when the text
// breaks a rule, or when its value lies beyond the range of a double (it is then not
// sent as an infinity).
double TextToFloat(const std::string& text, std::string_view decimal_separator);

}  // namespace consulta
