// ASCII-only text helpers: letter case folding and comparison that ignores case, digit
// and white space tests, trimming and the contract's "S" for yes. Protocol names, header fields and
// host names are ASCII; other bytes pass unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace consulta::ascii {

constexpr char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

inline bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
// XML's white space: space, tab, carriage return and line feed (a byte or a code unit).
constexpr bool IsWhiteSpace(std::uint32_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Whether the text is empty or holds XML's white space only.
inline bool IsBlank(std::string_view text) {
  for (char c : text)
    if (!IsWhiteSpace(static_cast<unsigned char>(c))) return false;
  return true;
}
constexpr bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
// A space or any control character below it (NUL included).
constexpr bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
// A control character: below the space (NUL included) or DEL.
constexpr bool IsControl(char c) {
  return static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) == 0x7f;
}

// The text without the leading / trailing characters for which `drop` holds.
template <typename Drop>
std::string_view TrimLeft(std::string_view text, Drop drop) {
  while (!text.empty() && drop(text.front())) text.remove_prefix(1);
  return text;
}
template <typename Drop>
std::string_view TrimRight(std::string_view text, Drop drop) {
  while (!text.empty() && drop(text.back())) text.remove_suffix(1);
  return text;
}
template <typename Drop>
std::string_view Trim(std::string_view text, Drop drop) {
  return TrimRight(TrimLeft(text, drop), drop);
}

// The text without the spaces and tabs around it.
inline std::string_view TrimBlanks(std::string_view text) { return Trim(text, IsSpaceOrTab); }

// Whether the text is the contract's yes: "S" or "s", spaces and tabs around it aside.
inline bool IsYes(std::string_view text) {
  text = TrimBlanks(text);
  return text == "S" || text == "s";
}

// A header line's text without the blanks before it and the blanks and line break after.
inline std::string_view TrimLine(std::string_view text) {
  return TrimRight(TrimLeft(text, IsSpaceOrTab),
                   [](char c) { return IsSpaceOrTab(c) || IsLineBreak(c); });
}

}  // namespace consulta::ascii
