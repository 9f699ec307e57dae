#include "csv_format.h"

namespace consulta::cli {

std::vector<CsvRecord> ParseCsv(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());

  std::vector<CsvRecord> records;
  CsvRecord record;
  std::string field;
  bool has_content = false;    // the record has content, so it is not an empty line
  bool at_field_start = true;  // nothing of the current field has been read yet
  std::size_t line = 1;
  record.line = line;

  auto end_field = [&] {
    record.fields.push_back(std::move(field));
    field.clear();
  };
  auto end_record = [&] {
    if (has_content) {
      end_field();
      records.push_back(std::move(record));
    }
    record = CsvRecord{};
    field.clear();
    has_content = false;
    at_field_start = true;
  };

  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"' && at_field_start) {
      // A quoted field: up to the closing quotation mark, "" standing for one.
      const std::size_t opening_line = line;
      has_content = true;
      at_field_start = false;
      ++i;
      for (;;) {
        if (i >= text.size())
          throw CsvSyntaxError("line " + std::to_string(opening_line) +
                               ": a quoted field is not closed");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == '\n') ++line;
        field += text[i++];
      }
      continue;
    }
    if (c == ',') {
      end_field();
      has_content = true;
      at_field_start = true;
      ++i;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (c == '\n' || c == '\r') {
      end_record();
      ++line;
      record.line = line;
      ++i;
      continue;
    }
    field += c;
    has_content = true;
    at_field_start = false;
    ++i;
  }
  end_record();
  return records;
}

std::string CsvField(std::string_view text) {
  // A field that begins with a byte-order mark is quoted too: first in a file, the mark
  // would be read as the file's own.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos && text.substr(0, 3) != "\xEF\xBB\xBF")
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

namespace {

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

std::string FormulaSafeCell(std::string_view text) {
  constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (text.empty() || kFormulaStarts.find(text.front()) == std::string_view::npos ||
      IsPlainNumber(text))
    return std::string(text);
  return "'" + std::string(text);
}

void WriteCsvRow(std::ostream& out, std::span<const std::string> fields) {
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) out << ',';
    out << CsvField(FormulaSafeCell(field));
    first = false;
  }
  out << '\n';
}

}  // namespace consulta::cli
