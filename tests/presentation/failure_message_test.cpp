#include "consulta/presentation/failure_message.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "consulta/errors.h"

namespace consulta {
namespace {

TEST(FailureBoxTextTest, AppendsAFullStopOnlyAfterCharactersAboveIt) {
  EXPECT_EQ(FailureBoxText("'abc' is not a valid floating point value"),
            "'abc' is not a valid floating point value.");
  EXPECT_EQ(FailureBoxText("Already ended."), "Already ended.");
  EXPECT_EQ(FailureBoxText(""), "");
  EXPECT_EQ(FailureBoxText("trailing space "), "trailing space ");
  EXPECT_EQ(FailureBoxText("line\r\n"), "line\r\n");
  EXPECT_EQ(FailureBoxText("bang!"), "bang!");
  EXPECT_EQ(FailureBoxText("dash-"), "dash-");
  EXPECT_EQ(FailureBoxText("(text)"), "(text)");  // ")" is below "."
  EXPECT_EQ(FailureBoxText("path/"), "path/.");   // "/" is just above "."
  EXPECT_EQ(FailureBoxText("12"), "12.");
  EXPECT_EQ(FailureBoxText("Error [x]"), "Error [x].");
  EXPECT_EQ(FailureBoxText("inválido"), "inválido.");
  EXPECT_EQ(FailureBoxText("só"), "só.");  // a non-ASCII last character
}

TEST(MessageOfTest, TheWholeMessageTextAfterANulIncluded) {
  const std::string with_nul("before\0after", 12);
  EXPECT_EQ(MessageOf(ERemotableException(with_nul)), with_nul);
  EXPECT_EQ(MessageOf(std::runtime_error("plain")), "plain");
}

}  // namespace
}  // namespace consulta
