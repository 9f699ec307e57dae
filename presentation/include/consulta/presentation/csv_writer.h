// Writes comma-separated values as RFC 4180 writes them: a field that holds the
// separator, a quotation mark or a line break is enclosed in quotation marks with its own
// quotation marks doubled. The separator is "," or, as spreadsheets set to Brazilian
// Portuguese write it, ";". The batch, the history and the window's two exports all
// write through it.
//
// Written rows are meant to be opened in spreadsheets, which run a cell that begins
// with "=", "+", "-" or "@" (or a tab or carriage return before one) as a formula: such
// a cell is written with a "'" in front, unless it is a plain number.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace consulta {

// The UTF-8 byte-order mark, which some spreadsheets need to read a file as UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// How rows are written.
struct CsvFormat {
  char separator = ',';
  std::string_view line_end = "\n";
  // Control characters in a cell written as visible escapes (EscapeControlCharacters),
  // for output a terminal may show.
  bool escape_controls = false;
};

// The field as it is written: quoted when it must be.
std::string CsvField(std::string_view text, char separator = ',');

// The cell with "'" in front when it begins with "=", "+", "-", "@", a tab or a
// carriage return, unless the whole cell is a plain number: an optional "-", then
// digits, "." and "," only, with at least one digit ("-3", "-1,50", "-1.215,32").
std::string FormulaSafeCell(std::string_view text);

// One record, each field formula-safe and quoted when it must be, and its line end,
// appended to `out`.
void AppendCsvRow(std::string& out, std::span<const std::string> fields,
                  const CsvFormat& format = {});
// The same, written to `out`.
void WriteCsvRow(std::ostream& out, std::span<const std::string> fields,
                 const CsvFormat& format = {});

}  // namespace consulta
