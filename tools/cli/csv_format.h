// Comma-separated values as RFC 4180 writes them: fields separated by ",", a field
// that holds ",", a quotation mark or a line break enclosed in quotation marks with
// its own quotation marks doubled. Reading also accepts CRLF or LF line ends, a UTF-8
// byte order mark at the start and a last line without a line end.
//
// Written rows are meant to be opened in spreadsheets, which run a cell that begins
// with "=", "+", "-" or "@" (or a tab or carriage return before one) as a formula: such
// a cell is written with a "'" in front, unless it is a plain number.
#pragma once

#include <cstddef>
#include <ostream>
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

// Every record of the text; lines that are entirely empty are skipped. Throws
// CsvSyntaxError for a quoted field that is never closed.
std::vector<CsvRecord> ParseCsv(std::string_view text);

// The field as it is written: quoted when it must be.
std::string CsvField(std::string_view text);

// The cell with "'" in front when it begins with "=", "+", "-", "@", a tab or a
// carriage return, unless the whole cell is a plain number: an optional "-", then
// digits, "." and "," only, with at least one digit ("-3", "-1,50", "-1.215,32").
std::string FormulaSafeCell(std::string_view text);

// One record, each field formula-safe and quoted when it must be, and its line end
// ("\n").
void WriteCsvRow(std::ostream& out, std::span<const std::string> fields);

}  // namespace consulta::cli
