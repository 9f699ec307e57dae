// The query's field table against the typed query: every field of the query that the
// contract carries has a row, and each row names the parameter its input fills and reads
// that field's value, so that a field added to the query without its row fails here,
// naming its parameter.
#include "consulta/presentation/query_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "consulta/presentation/default_query.h"

namespace consulta {
namespace {

// The query's canonical text as parameter -> value.
std::map<std::string, std::string> Parameters(const ParcelQuery& query) {
  std::map<std::string, std::string> values;
  std::istringstream text(CanonicalQueryText(query));
  for (std::string line; std::getline(text, line);) {
    const std::size_t equals = line.find('=');
    values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

const std::string kSeparators[] = {","};

TEST(QueryFieldsTest, EveryFieldOfTheTypedQueryHasARow) {
  const QueryInputs initial = InitialQueryInputs();
  const std::map<std::string, std::string> base =
      Parameters(ConvertQueryInputs(initial, kSeparators));
  std::set<std::string> reached;
  for (const QueryField& field : QueryFields()) {
    SCOPED_TRACE(std::string(field.option));
    QueryInputs inputs = initial;
    inputs.*field.text = "7";
    const ParcelQuery query = ConvertQueryInputs(inputs, kSeparators);
    const std::map<std::string, std::string> changed = Parameters(query);
    ASSERT_EQ(changed.size(), base.size());
    // The row's input fills the row's parameter, and that one only.
    for (const auto& [parameter, value] : changed) {
      if (parameter == field.parameter)
        EXPECT_NE(value, base.at(parameter)) << "the input does not reach " << parameter;
      else
        EXPECT_EQ(value, base.at(parameter)) << "the input reaches " << parameter;
    }
    // The row reads the value the parameter carries.
    ASSERT_TRUE(changed.count(std::string(field.parameter))) << field.parameter;
    EXPECT_EQ(QueryFieldText(field.value(query)), changed.at(std::string(field.parameter)));
    EXPECT_TRUE(reached.insert(std::string(field.parameter)).second) << "two rows for it";
  }
  // The front ends take no posting date: the query above has none.
  for (const auto& [parameter, value] : base)
    EXPECT_TRUE(reached.count(parameter)) << "no row for " << parameter;
}

TEST(QueryFieldsTest, NamesAreDistinctAndFoundByTheirColumnAndMember) {
  std::set<std::string_view> options, columns, keys, labels;
  for (const QueryField& field : QueryFields()) {
    SCOPED_TRACE(std::string(field.option));
    EXPECT_TRUE(options.insert(field.option).second);
    EXPECT_TRUE(columns.insert(field.csv_column).second);
    EXPECT_TRUE(keys.insert(field.json_key).second);
    EXPECT_TRUE(labels.insert(field.label).second);
    EXPECT_EQ(FindCsvColumn(field.csv_column), &field);
    EXPECT_EQ(&FieldOf(field.text), &field);
  }
  EXPECT_EQ(FindCsvColumn("servicos"), nullptr);
  EXPECT_EQ(FindCsvColumn(""), nullptr);
}

TEST(QueryFieldsTest, ValuesAsTextAreExact) {
  EXPECT_EQ(QueryFieldText(std::string("0,300")), "0,300");
  EXPECT_EQ(QueryFieldText(int32_t{-3}), "-3");
  EXPECT_EQ(QueryFieldText(10.5), "10.5");
  EXPECT_EQ(QueryFieldText(0.1), "0.1");
  EXPECT_EQ(QueryFieldText(20.0), "20");
}

}  // namespace
}  // namespace consulta
