#include "consulta/presentation/myunit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace consulta {
namespace {

struct IntCase {
  std::string text;
  int32_t expected;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << "'" << c.text << "' -> " << c.expected; }

class TextToIntOrZeroTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(TextToIntOrZeroTest, Reads) {
  EXPECT_EQ(TextToIntOrZero(GetParam().text), GetParam().expected) << "'" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntOrZeroTest,
    ::testing::Values(IntCase{"", 0}, IntCase{"   ", 0}, IntCase{" 7", 7}, IntCase{"12a", 12},
                      IntCase{"1 ", 1}, IntCase{"abc", 0}, IntCase{"-5", -5}, IntCase{"+5", 5},
                      // A stop at a non-digit keeps the sign: "-5a" is minus five.
                      IntCase{"-5a", -5}, IntCase{"-5 ", -5}, IntCase{"$1F", 31},
                      IntCase{"0x1f", 31}, IntCase{"X1f", 31}, IntCase{"x", 0}, IntCase{"-", 0},
                      IntCase{"-$10", -16}, IntCase{"1F", 1}, IntCase{"1", 1}, IntCase{"2", 2},
                      IntCase{"3", 3}, IntCase{"\t1", 0}, IntCase{"2147483647", 2147483647},
                      IntCase{"-2147483648", INT32_MIN},
                      // Out of range: reading stops before the digit that overflows.
                      IntCase{"2147483648", 214748364}, IntCase{"99999999999", 999999999},
                      IntCase{"$FFFFFFFF", -1}, IntCase{"$7FFFFFFF", INT32_MAX},
                      IntCase{"$123456789", 0x12345678}));

TEST(TrimTest, OnlySpaceCharactersAreTrimmed) {
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces(""), "");
  EXPECT_EQ(TrimSpaces("\t1"), "\t1");
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces(" x\t "), "x\t");
  EXPECT_EQ(TrimLeftSpaces("  a  "), "a  ");
  EXPECT_EQ(TrimRightSpaces("a  "), "a");
  EXPECT_EQ(TrimRightSpaces("a\t"), "a\t");
}

}  // namespace
}  // namespace consulta
