#include "csv_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace consulta::cli {
namespace {

constexpr std::size_t kBlockBytes = 1 << 16;

}  // namespace

CsvReadError::CsvReadError(int error) : std::runtime_error(std::strerror(error)), error_(error) {}

CsvReader::CsvReader(int input, char separator)
    : input_(input), block_(kBlockBytes), data_(block_.data()), separator_(separator) {}

CsvReader::CsvReader(std::string_view text, char separator)
    : data_(text.data()), end_(text.size()), separator_(separator) {}

int CsvReader::Peek() {
  if (at_ == end_) {
    if (input_ < 0) return EOF;  // reading a text: it has ended
    ssize_t got = 0;
    do {
      got = ::read(input_, block_.data(), block_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw CsvReadError(errno);
    at_ = 0;
    end_ = static_cast<std::size_t>(got);
    if (end_ == 0) return EOF;
  }
  return static_cast<unsigned char>(data_[at_]);
}

int CsvReader::Get() {
  const int c = Peek();
  if (c != EOF) ++at_;
  return c;
}

std::optional<CsvRecord> CsvReader::Next() {
  if (!started_) {
    started_ = true;
    // A UTF-8 byte order mark at the start is skipped; the bytes of a partial one are text.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t matched = 0;
    while (matched < kByteOrderMark.size() &&
           Peek() == static_cast<unsigned char>(kByteOrderMark[matched])) {
      Get();
      ++matched;
    }
    if (matched != kByteOrderMark.size()) carried_ = std::string(kByteOrderMark.substr(0, matched));
  }

  CsvRecord record;
  std::string field = std::move(carried_);
  carried_.clear();
  bool has_content = !field.empty();    // the record has content: it is no empty line
  bool at_field_start = field.empty();  // nothing of the current field has been read yet
  record.line = line_;
  std::size_t record_bytes = field.size();
  // Every byte of the record counts against its bound, separators and quotes included,
  // so that neither one long field nor a flood of empty ones grows without end.
  const auto take = [&]() {
    const int c = Get();
    if (c != EOF && ++record_bytes > kMaxCsvRecordBytes)
      throw CsvSyntaxError("line " + std::to_string(line_) + ": record longer than 64 KiB");
    return c;
  };
  const auto append = [&](int c) {
    if (field.size() >= kMaxCsvFieldBytes)
      throw CsvSyntaxError("line " + std::to_string(line_) + ": field longer than 4 KiB");
    field += static_cast<char>(c);
  };
  for (;;) {
    const int c = take();
    if (c == EOF) {
      if (!has_content) return std::nullopt;
      break;
    }
    if (c == '"' && at_field_start) {
      // A quoted field: up to the closing quotation mark, "" standing for one.
      const std::size_t opening_line = line_;
      has_content = true;
      at_field_start = false;
      for (;;) {
        const int q = take();
        if (q == EOF)
          throw CsvSyntaxError("line " + std::to_string(opening_line) +
                               ": a quoted field is not closed");
        if (q == '"') {
          if (Peek() != '"') break;
          take();
        } else if (q == '\n') {
          ++line_;
        }
        append(q);
      }
      continue;
    }
    // The header's first separator decides the input's.
    if (separator_ == kDetectSeparator && (c == ',' || c == ';')) separator_ = static_cast<char>(c);
    if (separator_ != kDetectSeparator && c == separator_) {
      record.fields.push_back(std::move(field));
      field.clear();
      has_content = true;
      at_field_start = true;
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (c == '\r' && Peek() == '\n') Get();
      ++line_;
      if (has_content) break;
      record.line = line_;  // an empty line
      record_bytes = 0;
      continue;
    }
    append(c);
    has_content = true;
    at_field_start = false;
  }
  record.fields.push_back(std::move(field));
  if (separator_ == kDetectSeparator) separator_ = ',';  // a header of one column
  return record;
}

std::size_t CountCsvRecords(int input) {
  CsvReader reader(input);
  std::size_t count = 0;
  while (reader.Next()) ++count;
  return count;
}

std::vector<CsvRecord> ParseCsv(std::string_view text, char separator) {
  CsvReader reader(text, separator);
  std::vector<CsvRecord> records;
  while (std::optional<CsvRecord> record = reader.Next()) records.push_back(std::move(*record));
  return records;
}

}  // namespace consulta::cli
