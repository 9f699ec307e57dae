// The command line's CSV reader at its bounds (a field of 4 KiB and a record of 64 KiB are
// read, one byte more is refused naming the line) and with the separator of its header.
#include "csv_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

TEST(CsvReaderTest, TheHeadersFirstSeparatorOutsideQuotesSeparatesEveryRecord) {
  using Fields = std::vector<std::string>;
  const struct {
    const char* name;
    std::string text;
    char separator;  // as found
    std::vector<Fields> records;
  } cases[] = {
      // As spreadsheets set to Brazilian Portuguese save it: decimal commas left bare.
      {"semicolons",
       "servico;peso;comprimento\r\n40010;0,5;16,5\r\n\"40010,41106\";\"a;b\";1\r\n",
       ';',
       {{"servico", "peso", "comprimento"}, {"40010", "0,5", "16,5"}, {"40010,41106", "a;b", "1"}}},
      {"commas",
       "servico,peso\n40010,\"0,5\"\n40010;1,2\n",
       ',',
       {{"servico", "peso"}, {"40010", "0,5"}, {"40010;1", "2"}}},
      // A separator inside quotation marks in the header is text.
      {"quoted semicolon first", "\"a;b\",c\nx;y,z\n", ',', {{"a;b", "c"}, {"x;y", "z"}}},
      {"quoted comma first", "\"a,b\";c\nx,y;z\n", ';', {{"a,b", "c"}, {"x,y", "z"}}},
      // One column: nothing to find, and the usual comma.
      {"one column",
       "servico\n40010;41106\n1,2\n",
       ',',
       {{"servico"}, {"40010;41106"}, {"1", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CsvReader reader(c.text);
    std::vector<Fields> records;
    while (std::optional<CsvRecord> record = reader.Next()) records.push_back(record->fields);
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(reader.separator(), c.separator);
  }
  // A separator given is kept, whatever the header holds.
  EXPECT_EQ(ParseCsv("a;b,c\n", ';').at(0).fields, (Fields{"a", "b,c"}));
  EXPECT_EQ(ParseCsv("a;b,c\n", ',').at(0).fields, (Fields{"a;b", "c"}));
}

}  // namespace
}  // namespace consulta::cli
