// A one-line progress bar for the batch, drawn on a terminal only: when the stream is
// not a terminal every call does nothing, so scripts get no control characters. Without
// a known total it shows the rows done.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>

namespace consulta::cli {

class ProgressBar {
 public:
  ProgressBar(std::FILE* stream, std::optional<std::size_t> total);
  ~ProgressBar();  // erases the bar
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Show(std::size_t done);
  // Erases the bar, so that output to the same terminal starts on a clean line.
  void Erase();

 private:
  std::FILE* stream_;
  std::optional<std::size_t> total_;
  bool enabled_;
};

}  // namespace consulta::cli
