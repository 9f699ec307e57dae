// The command line's CSV writer against its reader: what one writes, the other reads back.
#include "consulta/presentation/csv_writer.h"
#include "csv_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace consulta::cli {
namespace {

TEST(CsvRoundTripTest, CellsReadBackAsWrittenFirstInAFileToo) {
  // Found by fuzzing: a first cell that began with a byte-order mark lost it on reading.
  const std::vector<std::vector<std::string>> rows = {
      {"\xEF\xBB\xBF", "a"},
      {"\xEF\xBB\xBFx,y", "\"q\"", "multi\nline", ""},
      {"plain", "S\xC3\xA3o Paulo"},
      {"1,50", "a;b", "c"},
  };
  for (const char separator : {',', ';'}) {
    for (const auto& row : rows) {
      std::ostringstream out;
      WriteCsvRow(out, row, {.separator = separator});
      const std::vector<CsvRecord> records = ParseCsv(out.str(), separator);
      ASSERT_EQ(records.size(), 1u) << out.str();
      EXPECT_EQ(records[0].fields, row) << out.str();
    }
  }
  // Only the separator in use needs quotation marks: a decimal comma stays bare.
  std::ostringstream semicolons;
  WriteCsvRow(semicolons, std::vector<std::string>{"1,50", "a;b"}, {.separator = ';'});
  EXPECT_EQ(semicolons.str(), "1,50;\"a;b\"\n");
}

}  // namespace
}  // namespace consulta::cli
