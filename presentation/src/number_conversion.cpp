#include "consulta/presentation/number_conversion.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "consulta/errors.h"
#include "consulta/text.h"

namespace consulta {

namespace {

// Exponent digits are read only while the exponent read so far is below this.
constexpr int kExponentReadLimit = 500;

[[noreturn]] void ThrowInvalid(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid floating point value");
}

using ascii::IsDigit;

}  // namespace

double TextToFloat(const std::string& text, std::string_view decimal_separator) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;

  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  // The digits of the mantissa without the separator, and how many of them follow it.
  std::string digits;
  long long fraction_digits = 0;
  bool read_something = false;
  for (; i < n && IsDigit(text[i]); ++i) {
    digits += text[i];
    read_something = true;
  }
  if (!decimal_separator.empty() &&
      text.compare(i, decimal_separator.size(), decimal_separator) == 0) {
    i += decimal_separator.size();
    read_something = true;
    for (; i < n && IsDigit(text[i]); ++i) {
      digits += text[i];
      ++fraction_digits;
    }
  }
  if (!read_something) ThrowInvalid(text);

  long long exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    while (i < n && IsDigit(text[i]) && exponent < kExponentReadLimit) {
      exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }

  while (i < n && text[i] == ' ') ++i;
  if (i != n) ThrowInvalid(text);

  if (digits.empty()) digits = "0";
  // A plain "digits e exponent" form needs no decimal point, so the C library reads it
  // the same under every locale, correctly rounded to extended precision.
  const std::string canonical = digits + "e" + std::to_string(exponent - fraction_digits);
  const long double extended = std::strtold(canonical.c_str(), nullptr);
  if (std::isinf(extended)) ThrowInvalid(text);  // beyond the extended range
  // From halfway between the largest double and 2^1024 on, rounding gives no finite
  // double; the value is refused before the conversion, which would be undefined.
  static const long double kDoubleOverflow = std::ldexp(2.0L - std::ldexp(1.0L, -53), 1023);
  if (extended >= kDoubleOverflow) ThrowInvalid(text);
  double value = static_cast<double>(extended);
  if (negative) value = -value;
  return value;
}

}  // namespace consulta
