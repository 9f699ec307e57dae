#include "consulta/presentation/number_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>

#include "consulta/errors.h"

namespace consulta {
namespace {

struct FloatCase {
  std::string text;
  std::string separator;
  std::optional<double> expected;  // nullopt: invalid
};

void PrintTo(const FloatCase& c, std::ostream* os) {
  *os << "'" << c.text << "' with '" << c.separator << "'";
}

class TextToFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(TextToFloatTest, Converts) {
  const FloatCase& c = GetParam();
  if (c.expected) {
    EXPECT_EQ(TextToFloat(c.text, c.separator), *c.expected) << "'" << c.text << "'";
  } else {
    try {
      TextToFloat(c.text, c.separator);
      ADD_FAILURE() << "accepted '" << c.text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + c.text + "' is not a valid floating point value");
    }
  }
}

constexpr std::nullopt_t kInvalid = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Comma, TextToFloatTest,
    ::testing::Values(FloatCase{"2,5", ",", 2.5}, FloatCase{"2.5", ",", kInvalid},
                      FloatCase{" 80 ", ",", 80.0}, FloatCase{"", ",", kInvalid},
                      FloatCase{"   ", ",", kInvalid}, FloatCase{",", ",", 0.0},
                      FloatCase{"-,5", ",", -0.5}, FloatCase{"+3", ",", 3.0},
                      FloatCase{"  -1,5  ", ",", -1.5}, FloatCase{"0,300", ",", 0.3},
                      FloatCase{"1 000", ",", kInvalid}, FloatCase{"\t1", ",", kInvalid},
                      FloatCase{"1\t", ",", kInvalid}, FloatCase{"1,5,", ",", kInvalid},
                      FloatCase{"R$1", ",", kInvalid}, FloatCase{"abc", ",", kInvalid},
                      FloatCase{"-", ",", kInvalid}, FloatCase{"+", ",", kInvalid},
                      FloatCase{"- 1", ",", kInvalid}, FloatCase{"1,2e3", ",", 1200.0}));

INSTANTIATE_TEST_SUITE_P(
    Point, TextToFloatTest,
    ::testing::Values(FloatCase{"2.5", ".", 2.5}, FloatCase{"2,5", ".", kInvalid},
                      FloatCase{".", ".", 0.0}, FloatCase{"80", ".", 80.0},
                      FloatCase{"0.1", ".", 0.1}, FloatCase{".5", ".", 0.5},
                      FloatCase{"5.", ".", 5.0},
                      FloatCase{"12345678901234567890", ".", 1.2345678901234567e19}));

INSTANTIATE_TEST_SUITE_P(
    Exponents, TextToFloatTest,
    ::testing::Values(FloatCase{"1e3", ".", 1000.0}, FloatCase{"1E+3", ".", 1000.0},
                      FloatCase{"1e-2", ".", 0.01}, FloatCase{"1e", ".", 1.0},
                      FloatCase{"1e+", ".", 1.0}, FloatCase{"1e-", ".", 1.0},
                      FloatCase{"e5", ".", kInvalid}, FloatCase{".e5", ".", 0.0},
                      FloatCase{"1e3 ", ".", 1000.0}, FloatCase{"1e 3", ".", kInvalid},
                      FloatCase{"1e308", ".", 1e308}, FloatCase{"2.5E-3", ".", 0.0025},
                      // Exponent digits stop once the exponent reaches 500: the rest is left.
                      FloatCase{"1e5000", ".", kInvalid}, FloatCase{"1e0500", ".", kInvalid},
                      FloatCase{"0e4999", ".", 0.0},
                      // Tiny values underflow to zero; they are valid.
                      FloatCase{"1e-500", ".", 0.0}, FloatCase{"1e-4999", ".", 0.0},
                      // Beyond the extended range, and beyond the range of a double.
                      FloatCase{"1e4999", ".", kInvalid}, FloatCase{"1e400", ".", kInvalid},
                      FloatCase{"-1e309", ".", kInvalid}, FloatCase{"1e308e", ".", kInvalid},
                      // The digits of the exponent carry the mantissa back into range.
                      FloatCase{"1000e-3", ".", 1.0}, FloatCase{"0.00001e310", ".", 1e305}));

// Separators beyond ASCII, as some locales have them: the Arabic decimal separator
// U+066B and a two-character one. Only the whole separator counts.
INSTANTIATE_TEST_SUITE_P(
    TextSeparators, TextToFloatTest,
    ::testing::Values(FloatCase{"2\u066B5", "\u066B", 2.5}, FloatCase{"\u066B5", "\u066B", 0.5},
                      FloatCase{"-1\u066B", "\u066B", -1.0}, FloatCase{"\u066B", "\u066B", 0.0},
                      FloatCase{"2.5", "\u066B", kInvalid},
                      FloatCase{"2\xD9"
                                "5",
                                "\u066B", kInvalid},  // the separator cut short
                      FloatCase{"2\u066B\u066B5", "\u066B", kInvalid},
                      FloatCase{"2\u00A0,5", "\u00A0,", 2.5}, FloatCase{"2,5", "\u00A0,", kInvalid},
                      FloatCase{"2,5", "", kInvalid}, FloatCase{"25", "", 25.0}));

TEST(TextToFloatTest, NegativeZeroKeepsItsSign) {
  const double value = TextToFloat("-0", ".");
  EXPECT_EQ(value, 0.0);
  EXPECT_TRUE(std::signbit(value));
}

TEST(TextToFloatTest, ExtendedPrecisionRoundsOnceFromManyDigits) {
  // 0.1 with many trailing digits still rounds to the double nearest 0.1.
  EXPECT_EQ(TextToFloat("0.1000000000000000000000000000001", "."), 0.1);
  // The largest double written out in full (17 digits and 292 zeros).
  EXPECT_EQ(TextToFloat("17976931348623157" + std::string(292, '0'), "."), 1.7976931348623157e308);
}

}  // namespace
}  // namespace consulta
