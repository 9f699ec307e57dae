// Lexical forms of int32, double and string values; see lexical.h.
#include "consulta/lexical.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "consulta/echoed_value.h"
#include "consulta/errors.h"
#include "consulta/utf8.h"

namespace consulta {

void AppendInt32(std::string& out, int32_t value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::string WriteInt32(int32_t value) {
  std::string out;
  AppendInt32(out, value);
  return out;
}

namespace {

// Largest magnitude below which an integral double is written as its plain digits: up
// to fifteen digits the rounding to 15 significant digits changes nothing, and the
// decimal exponent stays within the positional range.
constexpr double kPlainIntegerLimit = 1e15;

void AppendPlainInteger(std::string& out, double magnitude) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(magnitude));
  out.append(buffer, result.ptr);
}

}  // namespace

void AppendDouble(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "INF" : "-INF";
    return;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  if (negative) out += '-';
  if (magnitude < kPlainIntegerLimit && std::trunc(magnitude) == magnitude) {
    AppendPlainInteger(out, magnitude);
    return;
  }

  // Eighteen significant digits, correctly rounded: "d.ddddddddddddddddde[+-]x".
  char buffer[40];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
  char digits[18];
  digits[0] = buffer[0];
  for (int i = 1; i < 18; ++i) digits[i] = buffer[i + 1];  // skip the '.'
  int exponent = 0;
  std::from_chars(buffer + 20 + (buffer[20] == '+' ? 1 : 0), result.ptr, exponent);
  int e = exponent + 1;  // value = 0.d1d2... x 10^e

  // To fifteen digits by the sixteenth digit alone.
  int n = 15;
  if (digits[15] >= '5') {
    int i = 14;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {  // fifteen nines carried over
      digits[0] = '1';
      n = 1;
      ++e;
    }
  }
  while (n > 1 && digits[n - 1] == '0') --n;

  if (e >= -3 && e <= 15) {
    if (e > 0) {
      if (n <= e) {
        out.append(digits, n);
        out.append(e - n, '0');
      } else {
        out.append(digits, e);
        out += '.';
        out.append(digits + e, n - e);
      }
    } else {
      out += "0.";
      out.append(-e, '0');
      out.append(digits, n);
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, n - 1);
  }
  out += 'E';
  AppendInt32(out, e - 1);
}

std::string WriteDouble(double value) {
  std::string out;
  AppendDouble(out, value);
  return out;
}

namespace {

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
  throw EConvertError("'" + Echoed(text) + "' is not a valid integer value");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The int32 reading of `text`. Strict: the whole text must be the number, else nullopt.
// Lenient: the number ends at the first character that cannot continue it (and a hex
// number after eight digits, a decimal one before the digit that would leave the int32
// range); no digit at all reads as 0.
std::optional<int32_t> ScanInt32(std::string_view text, bool lenient) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  bool hex = false;
  if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    hex = true;
    ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' &&
             (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hex = true;
    pos += 2;
  }
  if (pos == text.size()) return lenient ? std::optional<int32_t>(0) : std::nullopt;

  uint64_t magnitude = 0;
  if (hex) {
    for (int digits = 0; pos < text.size() && !(lenient && digits == 8); ++pos, ++digits) {
      int digit = HexDigit(text[pos]);
      if (digit < 0) {
        if (lenient) break;
        return std::nullopt;
      }
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
      if (magnitude > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    // The 32 bits are a signed value; a minus sign negates it (modulo 2^32).
    uint32_t bits = static_cast<uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
  }

  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    const uint64_t next = magnitude * 10 + static_cast<uint64_t>(c - '0');
    if (c < '0' || c > '9' || next > limit) {
      if (lenient) break;
      return std::nullopt;
    }
    magnitude = next;
  }
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(magnitude))
                  : static_cast<int32_t>(magnitude);
}

}  // namespace

int32_t ReadInt32(std::string_view text) {
  const std::optional<int32_t> value = ScanInt32(text, false);
  if (!value) ThrowNotAnInteger(text);
  return *value;
}

int32_t ReadLeadingInt32(std::string_view text) { return *ScanInt32(text, true); }

namespace {

// The reference that replaces a character of character data (or, with kAttribute, of
// an attribute value), or nullptr when the character stands for itself. A carriage
// return is always a reference: written raw, the reader's line-end handling would turn
// it into a line feed.
template <bool kAttribute>
const char* Reference(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return kAttribute ? "&quot;" : nullptr;
    case '\t':
      return kAttribute ? "&#9;" : nullptr;
    case '\n':
      return kAttribute ? "&#10;" : nullptr;
    case '\r':
      return "&#13;";
    default:
      return nullptr;
  }
}

// The length of the UTF-8 sequence at `pos` that encodes a character XML 1.0 allows, or
// 0 when the bytes there are no such character (a control character other than tab, line
// feed and carriage return, U+FFFE, U+FFFF, or no valid UTF-8 at all).
std::size_t XmlCharLength(std::string_view text, std::size_t pos) {
  const std::optional<Utf8Char> c = DecodeUtf8(text, pos);
  if (!c) return 0;
  if (c->code < 0x20 && c->code != '\t' && c->code != '\n' && c->code != '\r') return 0;
  if (c->code == 0xFFFE || c->code == 0xFFFF) return 0;
  return c->length;
}

// Appends `text`, copying runs of plain characters in one piece.
template <bool kAttribute>
void AppendEscaped(std::string& out, std::string_view text, std::string_view name) {
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (const char* reference = Reference<kAttribute>(text[pos])) {
      out.append(text.data() + start, pos - start);
      out += reference;
      start = ++pos;
      continue;
    }
    const std::size_t length = XmlCharLength(text, pos);
    if (length == 0)
      // The value itself stays out of the message: it may be a password.
      throw EConvertError("Value of " + std::string(name) + " cannot be sent: byte " +
                          std::to_string(pos + 1) + " is not a character XML can carry");
    pos += length;
  }
  out.append(text.data() + start, text.size() - start);
}

}  // namespace

void AppendXmlEscapedText(std::string& out, std::string_view text, std::string_view name) {
  AppendEscaped<false>(out, text, name);
}

std::string XmlEscapeText(std::string_view text, std::string_view name) {
  std::string out;
  out.reserve(text.size());
  AppendXmlEscapedText(out, text, name);
  return out;
}

void AppendXmlEscapedAttribute(std::string& out, std::string_view text, std::string_view name) {
  AppendEscaped<true>(out, text, name);
}

std::string XmlCarryableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = XmlCharLength(text, pos);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      ++pos;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

}  // namespace consulta
