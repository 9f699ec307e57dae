// Joining texts: the separator between items only.
#include "consulta/joined.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace consulta {
namespace {

TEST(JoinedTest, TheSeparatorGoesBetweenItemsOnly) {
  // An empty list gives an empty text, and a single item comes back with no separator added.
  EXPECT_EQ(Joined(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(Joined(std::vector<std::string>{"40010"}, ","), "40010");
  // An empty middle item still gets a separator on each side, so the three items stay visible as
  // "a, , c".
  EXPECT_EQ(Joined(std::vector<std::string_view>{"a", "", "c"}, ", "), "a, , c");
  const char* const codes[] = {"03220", "03298"};
  EXPECT_EQ(Joined(codes, ","), "03220,03298");
}

}  // namespace
}  // namespace consulta
