/*
 * Reads CSV records from a stream's buffer one at a time and writes fields and rows in quoted
 * form. Next keeps the line counter and any carried bytes between calls, so one reader serves a
 * whole stream in order, and only its first call looks for a byte order mark. CountCsvRecords
 * reads to the end with a reader of its own.
 */
#include "csv_format.h"

namespace consulta::cli {

namespace {
constexpr int kEnd = std::char_traits<char>::eof();
}

// Reads straight from the stream's buffer, so the istream must outlive the reader.
CsvReader::CsvReader(std::istream& input) : input_(*input.rdbuf()) {}

std::optional<CsvRecord> CsvReader::Next() {
  if (!started_) {
    started_ = true;
    // A UTF-8 byte order mark at the start is skipped.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t matched = 0;
    while (matched < kByteOrderMark.size() &&
           input_.sgetc() == static_cast<unsigned char>(kByteOrderMark[matched])) {
      input_.sbumpc();
      ++matched;
    }
    // For example, with input starting "\xEF\xBB" then "x", two bytes match and are already
    // consumed, so they begin the first field.
    if (matched != kByteOrderMark.size())  // the bytes of a partial mark are text
      carried_ = std::string(kByteOrderMark.substr(0, matched));
  }

  CsvRecord record;
  std::string field = std::move(carried_);
  carried_.clear();
  bool has_content = !field.empty();  // the record has content, so it is not an empty line
  bool at_field_start = field.empty();  // nothing of the current field has been read yet
  record.line = line_;
  for (;;) {
    const int c = input_.sbumpc();
    if (c == kEnd) {
      if (!has_content) return std::nullopt;
      break;
    }
    if (c == '"' && at_field_start) {
      // A quoted field: up to the closing quotation mark, "" standing for one.
      const std::size_t opening_line = line_;
      has_content = true;
      at_field_start = false;
      for (;;) {
        const int q = input_.sbumpc();
        if (q == kEnd)
          throw CsvSyntaxError("line " + std::to_string(opening_line) +
                               ": a quoted field is not closed");
        if (q == '"') {
          // A doubled quote adds one literal quote; any other byte closes the field. Bytes after
          // the closing quote join the same field unquoted, so "ab"c reads as abc.
          if (input_.sgetc() != '"') break;
          input_.sbumpc();
        } else if (q == '\n') {
          ++line_;
        }
        field += static_cast<char>(q);
      }
      continue;
    }
    if (c == ',') {
      record.fields.push_back(std::move(field));
      field.clear();
      has_content = true;
      at_field_start = true;
      continue;
    }
    if (c == '\r' || c == '\n') {
      // CRLF counts as one line end; a lone CR also ends a line.
      if (c == '\r' && input_.sgetc() == '\n') input_.sbumpc();
      ++line_;
      if (has_content) break;
      record.line = line_;  // an empty line
      continue;
    }
    field += static_cast<char>(c);
    has_content = true;
    at_field_start = false;
  }
  // The last field is always pushed, so "a," gives two fields, the second empty.
  record.fields.push_back(std::move(field));
  return record;
}

std::size_t CountCsvRecords(std::istream& input) {
  CsvReader reader(input);
  std::size_t count = 0;
  while (reader.Next()) ++count;
  return count;
}

std::string CsvField(std::string_view text) {
  // Only fields holding these characters are quoted; a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void AppendCsvRow(std::string& out, std::span<const std::string> fields) {
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) out += ',';
    if (field.find_first_of(",\"\r\n") == std::string::npos)
      out += field;
    else
      out += CsvField(field);
    first = false;
  }
  out += '\n';
}

}  // namespace consulta::cli
