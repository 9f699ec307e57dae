// Comma-separated values as RFC 4180 writes them: fields separated by ",", a field
// that holds ",", a quotation mark or a line break enclosed in quotation marks with
// its own quotation marks doubled. Reading also accepts CRLF or LF line ends, a UTF-8
// byte order mark at the start and a last line without a line end.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace consulta::cli {

struct CsvRecord {
  std::size_t line = 0;  // line of the input on which the record begins, from 1
  std::vector<std::string> fields;
};

class CsvSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the records of a stream one at a time, holding only the record being read;
// lines that are entirely empty are skipped.
class CsvReader {
 public:
  explicit CsvReader(std::istream& input);

  // The next record; nullopt at the end of the input. Throws CsvSyntaxError for a quoted
  // field that is never closed.
  std::optional<CsvRecord> Next();

 private:
  std::streambuf& input_;
  std::size_t line_ = 1;
  bool started_ = false;
  std::string carried_;  // bytes read ahead that begin the first field
};

// The number of records of the stream, read to its end. Throws CsvSyntaxError as
// CsvReader does.
std::size_t CountCsvRecords(std::istream& input);

// The field as it is written: quoted when it must be.
std::string CsvField(std::string_view text);

// One record and its line end ("\n"), appended to `out`.
void AppendCsvRow(std::string& out, std::span<const std::string> fields);

}  // namespace consulta::cli
