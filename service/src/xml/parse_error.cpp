/*
 * Builds the parts of an XML parse error. SourceLine gives one 1-based line of the document as
 * UTF-8, at most 40 characters, first converting a document that has a UTF-16 byte-order mark.
 * ThrowParseError joins reason, line number and that source into one message and throws
 * EDOMParseError, which also carries each part separately.
 */
#include "xml/parse_error.h"

#include <cstddef>
#include <optional>

#include "consulta/errors.h"
#include "consulta/utf8.h"

namespace consulta::xml {
namespace {

// A document in UTF-16 (known by its byte-order mark) as UTF-8, for its source lines;
// nullopt for any other document.
std::optional<std::string> Utf16AsUtf8(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  bool little = b0 == 0xFF && b1 == 0xFE;
  // FF FE means little-endian and FE FF big-endian; without either mark the bytes are taken as
  // they are.
  if (!little && !(b0 == 0xFE && b1 == 0xFF)) return std::nullopt;
  auto unit = [&](size_t i) -> char32_t {
    auto lo = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
    auto hi = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  std::string text;
  // Starts after the mark; a trailing odd byte is dropped.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(text, c);
  }
  return text;
}

}  // namespace

std::string SourceLine(std::string_view bytes, int line) {
  if (std::optional<std::string> utf8 = Utf16AsUtf8(bytes)) return SourceLine(*utf8, line);
  size_t pos = 0;
  // Skips line - 1 line breaks; a line past the last one leaves npos and an empty result, and a
  // line of 1 or less gives the first.
  for (int i = 1; i < line && pos != std::string_view::npos; ++i) {
    pos = bytes.find('\n', pos);
    if (pos != std::string_view::npos) ++pos;
  }
  if (pos == std::string_view::npos || pos > bytes.size()) return {};
  auto end = bytes.find('\n', pos);
  std::string_view text = bytes.substr(pos, end == std::string_view::npos ? end : end - pos);
  // Drops the carriage return of a CRLF line ending.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::string source;
  size_t at = 0;
  for (int chars = 0; at < text.size() && chars < 40; ++chars) {
    if (const std::optional<Utf8Char> c = DecodeUtf8(text, at)) {
      source.append(text.substr(at, c->length));
      at += c->length;
    } else {
      // A byte that starts no valid UTF-8 sequence is written as the character of its byte value,
      // so the result stays valid UTF-8.
      AppendUtf8(source, static_cast<unsigned char>(text[at++]));
    }
  }
  return source;
}

[[noreturn]] void ThrowParseError(std::string reason, int line, std::string source) {
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  std::string message = reason + "\r\nLine: " + std::to_string(line) + "\r\n" + source;
  throw EDOMParseError(std::move(message), std::move(reason), line, std::move(source));
}

}  // namespace consulta::xml
