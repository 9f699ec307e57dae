// The command line's manual page against the query's field table: its option list
// begins with one entry per field, in the table's order, so that a field added to the
// table without its entry in the manual fails here, naming its option.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "consulta/presentation/query_fields.h"

namespace consulta {
namespace {

// The options of the ".BI \-\-name ..." entries of the page's OPTIONS section, with the
// manual's "\-" read back as "-".
std::vector<std::string> ManualOptions(std::istream& page) {
  std::vector<std::string> options;
  bool in_options = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH ", 0) == 0) in_options = line == ".SH OPTIONS";
    if (!in_options || line.rfind(".BI \\-\\-", 0) != 0) continue;
    std::string name = line.substr(8, line.find(' ', 4) - 8);
    for (std::size_t at; (at = name.find("\\-")) != std::string::npos;) name.erase(at, 1);
    options.push_back(name);
  }
  return options;
}

TEST(ManualPageTest, TheOptionListBeginsWithEveryQueryFieldInTheTablesOrder) {
  std::ifstream page(CONSULTA_CLI_MANUAL_PAGE);
  ASSERT_TRUE(page) << CONSULTA_CLI_MANUAL_PAGE;
  const std::vector<std::string> options = ManualOptions(page);
  ASSERT_GE(options.size(), QueryFields().size());
  for (std::size_t i = 0; i < QueryFields().size(); ++i)
    EXPECT_EQ(options[i], QueryFields()[i].option) << "entry " << i + 1 << " of OPTIONS";
}

TEST(ManualPageTest, ReadsTheEntriesOfTheOptionsSectionOnly) {
  std::istringstream page(
      ".SH SYNOPSIS\n.BI \\-\\-csv \" file\"\n.SH OPTIONS\n.TP\n.BI \\-\\-cep\\-origem \" cep\"\n"
      "Origin.\n.B \\-\\-json\n.BI \\-\\-peso \" kg\"\n.SH FILES\n.BI \\-\\-other \" x\"\n");
  EXPECT_EQ(ManualOptions(page), (std::vector<std::string>{"cep-origem", "peso"}));
}

}  // namespace
}  // namespace consulta
