// The command line's query fields against the typed query: every field of the query that
// the contract carries is reached by a row of the table, so that a field added to the
// query without its option and CSV column fails here, naming its parameter.
#include "query_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "consulta/parcel_query.h"

namespace consulta::cli {
namespace {

// The "parameter=value" lines of the query's canonical text.
std::vector<std::string> Lines(const ParcelQuery& query) {
  std::vector<std::string> lines;
  std::istringstream text(CanonicalQueryText(query));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::string ParameterOf(const std::string& line) { return line.substr(0, line.find('=')); }

TEST(QueryFieldsTest, EveryFieldOfTheTypedQueryHasARow) {
  const std::vector<std::string> separators = {","};
  const QueryInputs defaults = DefaultQueryInputs();
  const std::vector<std::string> base = Lines(ConvertQueryInputs(defaults, separators));
  std::set<std::string> reached;
  for (const QueryField& field : QueryFields()) {
    SCOPED_TRACE(std::string(field.name));
    bool changed_one = false;
    for (const char* other : {"7", "2", "S", "N", "41106", "01001000"}) {
      QueryInputs inputs = defaults;
      if (inputs.*field.text == other || CheckFieldText(field, other)) continue;
      inputs.*field.text = other;
      const std::vector<std::string> lines = Lines(ConvertQueryInputs(inputs, separators));
      ASSERT_EQ(lines.size(), base.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == base[i]) continue;
        reached.insert(ParameterOf(lines[i]));
        changed_one = true;
      }
      if (changed_one) break;
    }
    EXPECT_TRUE(changed_one) << "the row changes no field of the query";
  }
  // The query has no posting date: the command line takes none.
  for (const std::string& line : base)
    EXPECT_TRUE(reached.count(ParameterOf(line))) << "no row for " << ParameterOf(line);
}

}  // namespace
}  // namespace consulta::cli
