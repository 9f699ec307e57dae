#include "consulta/presentation/myunit.h"

#include <cstdint>

namespace consulta {

std::string TrimLeftSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first));
}

std::string TrimRightSpaces(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return {};
  return std::string(text.substr(0, last + 1));
}

std::string TrimSpaces(std::string_view text) { return TrimRightSpaces(TrimLeftSpaces(text)); }

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int32_t TextToIntOrZero(std::string_view text) {
  if (TrimSpaces(text).empty()) return 0;

  std::size_t i = text.find_first_not_of(' ');
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') {
    negative = text[i] == '-';
    ++i;
  }

  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }

  if (hex) {
    uint32_t bits = 0;
    for (int digits = 0; i < text.size() && digits < 8; ++i, ++digits) {
      const int value = HexDigitValue(text[i]);
      if (value < 0) break;
      bits = (bits << 4) | static_cast<uint32_t>(value);
    }
    // The 32 bits are a signed value; negation wraps like the machine's.
    const uint32_t result = negative ? 0u - bits : bits;
    return static_cast<int32_t>(result);
  }

  // Accumulate the magnitude; the limit lets "-2147483648" through.
  const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int64_t next = magnitude * 10 + (text[i] - '0');
    if (next > limit) break;
    magnitude = next;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace consulta
