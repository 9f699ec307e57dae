// Lexical forms of scalar values on the wire: int32, double and string writing for
// request parameters, int32 reading for reply fields, and XML escaping of character
// data. Every form is independent of the C and C++ locales ("." is always the
// decimal separator).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace consulta {

// Decimal digits without leading zeros, "-" when negative; no "+", spaces or grouping.
std::string WriteInt32(int32_t value);
void AppendInt32(std::string& out, int32_t value);

// General number format with at most 15 significant digits: "NaN", "INF", "-INF";
// "0" for either zero; otherwise the value rounded to 18 significant digits, then to
// 15 by its sixteenth digit alone (5 to 9 round up), trailing zeros removed, written
// positionally when the decimal exponent E (value = 0.d1d2... x 10^E) lies in -3..15
// and as d1[.d2...]E[-]x otherwise. Examples: 80, 0.333333333333333, 1E-5, 1E15,
// 1.23456789012346E17.
std::string WriteDouble(double value);
void AppendDouble(std::string& out, double value);

// Reads an int32: leading spaces, at most one sign, then decimal digits or a hex
// number introduced by "$", "x", "X", "0x" or "0X" whose value fits in 32 bits (taken
// as signed); nothing may follow. Decimal values must lie in the int32 range; a minus
// sign negates. Anything else throws EConvertError
// "'<text>' is not a valid integer value" with the text as received.
int32_t ReadInt32(std::string_view text);

// Reads an int32 as far as the text allows: leading spaces, at most one sign, then
// decimal digits or a hex number (prefixes as for ReadInt32) of at most eight digits;
// the number ends at the first character that cannot continue it, a decimal one also
// before a digit that would leave the int32 range. No digit at all reads as 0. Never
// throws.
int32_t ReadLeadingInt32(std::string_view text);

// Character data as XML 1.0 requires: "&", "<" and ">" become "&amp;", "&lt;" and
// "&gt;" (">" too, so that "]]>" never appears), and carriage return becomes "&#13;" so
// that the reader keeps it. Everything else passes unchanged. Text that is not UTF-8, or
// that holds a character XML 1.0 cannot carry (a control character other than tab, line
// feed and carriage return; U+FFFE; U+FFFF), throws EConvertError naming `name` and the
// byte's position, never the value.
std::string XmlEscapeText(std::string_view text, std::string_view name = "text");
void AppendXmlEscapedText(std::string& out, std::string_view text, std::string_view name = "text");

// A value for a double-quoted attribute: as XmlEscapeText, and '"' becomes "&quot;";
// tab and line feed become character references too so that attribute value
// normalization keeps them.
void AppendXmlEscapedAttribute(std::string& out, std::string_view text,
                               std::string_view name = "attribute");

// The text with every byte that does not begin a character XML 1.0 can carry replaced
// by U+FFFD, for a message that must go out whatever outside text it quotes.
std::string XmlCarryableText(std::string_view text);

}  // namespace consulta
