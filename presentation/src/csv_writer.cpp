/*
 * Turns a list of fields into one CSV row. AppendCsvRow joins the fields with the format's
 * separator and ends the row with its line end. Each field first has its control characters
 * escaped when the format asks for it, then gets FormulaSafeCell's apostrophe guard, then
 * CsvField's quoting. Quoting comes last, so any apostrophe ends up inside the quotes. WriteCsvRow
 * builds the same row in a string and streams it.
 */
#include "consulta/presentation/csv_writer.h"

#include "consulta/presentation/control_escapes.h"

namespace consulta {
namespace {

// True only for an optional leading minus followed by digits, dots and commas, with at least one
// digit. So "-12,5" passes, while "-" alone or "-=1" does not.
bool IsPlainNumber(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '.' && c != ',')
      return false;
  }
  return digit;
}

}  // namespace

std::string CsvField(std::string_view text, char separator) {
  // A field that begins with a byte-order mark is quoted too: first in a file, the mark
  // would be read as the file's own.
  const char special[] = {separator, '"', '\r', '\n'};
  if (text.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos &&
      text.substr(0, 3) != kUtf8ByteOrderMark)
    return std::string(text);
  // Inside the quotes only quote marks are doubled, so a"b becomes "a""b"; separators and line
  // breaks stay as they are.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string FormulaSafeCell(std::string_view text) {
  constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (text.empty() || kFormulaStarts.find(text.front()) == std::string_view::npos ||
      IsPlainNumber(text))
    return std::string(text);
  // "=1+1" becomes "'=1+1". "+5" is prefixed too, because IsPlainNumber only skips a leading
  // minus.
  return "'" + std::string(text);
}

void AppendCsvRow(std::string& out, std::span<const std::string> fields, const CsvFormat& format) {
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) out += format.separator;
    const std::string cell = format.escape_controls ? EscapeControlCharacters(field) : field;
    out += CsvField(FormulaSafeCell(cell), format.separator);
    first = false;
  }
  out += format.line_end;
}

void WriteCsvRow(std::ostream& out, std::span<const std::string> fields, const CsvFormat& format) {
  std::string row;
  AppendCsvRow(row, fields, format);
  out << row;
}

}  // namespace consulta
