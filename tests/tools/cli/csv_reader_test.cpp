// The command line's CSV reader at its bounds: a field of 4 KiB and a record of 64 KiB are
// read, one byte more is refused naming the line.
#include "csv_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace consulta::cli {
namespace {

TEST(CsvReaderTest, FieldsAndRecordsAreReadUpToTheirBoundAndRefusedBeyond) {
  const std::string field(kMaxCsvFieldBytes, 'x');
  // Sixteen fields of 4095 bytes and their separators: 65,535 bytes, one under the bound.
  std::string record;
  for (int i = 0; i < 16; ++i) record += (i ? "," : "") + std::string(kMaxCsvFieldBytes - 1, 'y');
  const struct {
    std::string text;
    std::string error;  // empty: read
  } cases[] = {
      {"a\n" + field + "\n", ""},
      {"a\n\"" + field + "\"\n", ""},
      {"a\n" + field + "x\n", "line 2: field longer than 4 KiB"},
      {"a\n\"" + field + "x\"\n", "line 2: field longer than 4 KiB"},
      {"a\n\"x\n" + field + "\"\n", "line 3: field longer than 4 KiB"},
      {"a\n" + record + "\n", ""},
      {"a\n" + record + ",\n", "line 2: record longer than 64 KiB"},
      {"a\n" + std::string(kMaxCsvRecordBytes + 1, ',') + "\n",
       "line 2: record longer than 64 KiB"},
      // Empty lines and the line end do not count against the next record.
      {"a\n\n\n\r\n" + record + "\r\n" + record, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.empty() ? "read" : c.error);
    CsvReader reader(c.text);
    try {
      while (reader.Next()) {
      }
      EXPECT_EQ(c.error, "");
    } catch (const CsvSyntaxError& error) {
      EXPECT_EQ(error.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace consulta::cli
