#include "consulta/presentation/control_escapes.h"

#include <cstddef>

namespace consulta {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, const char* prefix, unsigned char byte) {
  out += prefix;
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0f];
}

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead >= 0xc2 && lead <= 0xdf)
    length = 2;
  else if (lead >= 0xe0 && lead <= 0xef)
    length = 3;
  else if (lead >= 0xf0 && lead <= 0xf4)
    length = 4;
  else
    return 0;
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 0;
  return length;
}

// Whether the UTF-8 sequence is a bidirectional embedding, override or isolate control
// (U+202A to U+202E, U+2066 to U+2069), which reorders what follows it on screen.
bool IsBidiControl(std::string_view sequence) {
  if (sequence.size() != 3 || static_cast<unsigned char>(sequence[0]) != 0xe2) return false;
  const auto second = static_cast<unsigned char>(sequence[1]);
  const auto third = static_cast<unsigned char>(sequence[2]);
  return (second == 0x80 && third >= 0xaa && third <= 0xae) ||
         (second == 0x81 && third >= 0xa6 && third <= 0xa9);
}

enum class Lines { Kept, Joined, CrLfKept };

std::string Escape(std::string_view text, Lines lines) {
  const bool one_line = lines == Lines::Joined;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == '\r' && lines == Lines::CrLfKept && i + 1 < text.size() && text[i + 1] == '\n')
        ;  // the line feed that follows makes the line break
      else if (byte == '\r')
        out += "\\r";
      else if (byte == '\t')
        out += "\\t";
      else if (byte == '\n' && one_line)
        out += "\\n";
      else if ((byte < 0x20 && byte != '\n') || byte == 0x7f)
        AppendHex(out, "\\x", byte);
      else
        out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      // Not UTF-8: kept, unless an 8-bit terminal would take it for a C1 control.
      if (byte <= 0x9f)
        AppendHex(out, "\\x", byte);
      else
        out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (byte == 0xc2 && second <= 0x9f) {
      AppendHex(out, "\\u00", second);
    } else if (one_line && IsBidiControl(text.substr(i, length))) {
      const auto third = static_cast<unsigned char>(text[i + 2]);
      AppendHex(out, "\\u20", static_cast<unsigned char>(((second & 0x03) << 6) | (third & 0x3f)));
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) { return Escape(text, Lines::Kept); }

std::string EscapeForOneLine(std::string_view text) { return Escape(text, Lines::Joined); }

std::string EscapeMessage(std::string_view text) { return Escape(text, Lines::CrLfKept); }

}  // namespace consulta
