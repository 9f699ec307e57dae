// Fuzz target: the command line's CSV reader and writer. Any text either fails with the
// reader's syntax error or gives records (separated by the header's "," or ";") that,
// written and read again with either separator, are the same records (a writer may
// guard a cell that a spreadsheet would take for a formula with a leading "'", which
// then reads back as part of the cell).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "consulta/presentation/csv_writer.h"
#include "csv_reader.h"

namespace {

bool SameCell(const std::string& written, const std::string& read) {
  return read == written || (read.size() == written.size() + 1 && read[0] == '\'' &&
                             std::string_view(read).substr(1) == written);
}

// Writes the records with `separator` and reads them back with it.
void RoundTrip(const std::vector<consulta::cli::CsvRecord>& records, char separator) {
  std::ostringstream out;
  std::vector<const consulta::cli::CsvRecord*> written;
  for (const consulta::cli::CsvRecord& record : records) {
    if (record.fields.empty()) std::abort();
    // A record of one empty field is an empty line, which the reader skips.
    if (record.fields.size() == 1 && record.fields[0].empty()) continue;
    // A record read at its bounds may be written longer (a "'" in front of a formula,
    // quotes doubled): such a row would be refused on reading, so it is not compared.
    std::string row;
    consulta::AppendCsvRow(row, record.fields, {.separator = separator});
    bool fits = row.size() <= consulta::cli::kMaxCsvRecordBytes;
    for (const std::string& field : record.fields)
      fits = fits && consulta::FormulaSafeCell(field).size() <= consulta::cli::kMaxCsvFieldBytes;
    if (!fits) continue;
    out << row;
    written.push_back(&record);
  }
  const std::vector<consulta::cli::CsvRecord> again = consulta::cli::ParseCsv(out.str(), separator);
  if (again.size() != written.size()) std::abort();
  for (size_t i = 0; i < again.size(); ++i) {
    const std::vector<std::string>& before = written[i]->fields;
    if (again[i].fields.size() != before.size()) std::abort();
    for (size_t k = 0; k < before.size(); ++k)
      if (!SameCell(before[k], again[i].fields[k])) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<consulta::cli::CsvRecord> records;
  try {
    records = consulta::cli::ParseCsv(text);
  } catch (const consulta::cli::CsvSyntaxError&) {
    return 0;
  }
  RoundTrip(records, ',');
  RoundTrip(records, ';');
  return 0;
}
