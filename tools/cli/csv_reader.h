// Reads comma-separated values as RFC 4180 writes them: fields separated by ",", a field
// that holds ",", a quotation mark or a line break enclosed in quotation marks with its
// own quotation marks doubled. Also accepts CRLF or LF line ends, a UTF-8 byte order
// mark at the start and a last line without a line end.
//
// Spreadsheets set to Brazilian Portuguese separate fields by ";" (the comma being the
// decimal separator): the separator of an input is the first "," or ";" of its header
// line outside quotation marks, "," when the header has neither.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace consulta::cli {

// The longest field and record a CSV input may hold; anything longer is refused
// (CsvSyntaxError "line N: field longer than 4 KiB"), since no query needs it and an input
// without line ends (a device, a broken file) would otherwise grow without end.
inline constexpr std::size_t kMaxCsvFieldBytes = 4 * 1024;
inline constexpr std::size_t kMaxCsvRecordBytes = 64 * 1024;

struct CsvRecord {
  std::size_t line = 0;  // line of the input on which the record begins, from 1
  std::vector<std::string> fields;
};

class CsvSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The input could not be read; `error` is the system's error number.
class CsvReadError : public std::runtime_error {
 public:
  explicit CsvReadError(int error);
  int error() const { return error_; }

 private:
  int error_;
};

// Reads the records of a file descriptor one at a time, holding only the record being
// read and a block of the input, and taking what a pipe has as soon as it has it; lines
// that are entirely empty are skipped.
class CsvReader {
 public:
  // `separator` "," or ";" reads with that separator; kDetectSeparator finds it in the
  // header line.
  static constexpr char kDetectSeparator = '\0';
  explicit CsvReader(int input, char separator = kDetectSeparator);  // not owned
  // `text` is not copied: it must outlive the reader.
  explicit CsvReader(std::string_view text, char separator = kDetectSeparator);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next record; nullopt at the end of the input. Throws CsvSyntaxError for a quoted
  // field that is never closed or a field or record over its bound, CsvReadError when the
  // input cannot be read.
  std::optional<CsvRecord> Next();

  // The field separator: given, or found in the header once the first record is read
  // ("," until then).
  char separator() const { return separator_ == kDetectSeparator ? ',' : separator_; }

 private:
  int Get();   // the next byte, or EOF
  int Peek();  // the next byte without taking it, or EOF

  int input_ = -1;  // -1 when reading a text
  std::vector<char> block_;
  const char* data_;  // the block, or the text
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool started_ = false;
  std::size_t line_ = 1;
  std::string carried_;  // bytes read ahead that begin the first field
  char separator_;
};

// Every record of the text (see CsvReader).
std::vector<CsvRecord> ParseCsv(std::string_view text,
                                char separator = CsvReader::kDetectSeparator);

// The number of records of the file descriptor, read to its end. Throws as CsvReader
// does.
std::size_t CountCsvRecords(int input);

}  // namespace consulta::cli
