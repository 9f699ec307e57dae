/*
 * Draws the bar in place on the stream, going back with a carriage return before each redraw.
 * Erase, which the destructor also calls, clears the line with an erase-to-end sequence.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <string>

namespace consulta::cli {
namespace {
constexpr std::size_t kWidth = 30;
}

ProgressBar::ProgressBar(std::FILE* stream, std::optional<std::size_t> total)
    : stream_(stream), total_(total), enabled_(total != 0 && isatty(fileno(stream)) != 0) {}

ProgressBar::~ProgressBar() { Erase(); }

void ProgressBar::Erase() {
  if (!enabled_) return;
  std::fputs("\r\x1b[K", stream_);
  std::fflush(stream_);
}

void ProgressBar::Show(std::size_t done) {
  if (!enabled_) return;
  if (!total_) {
    std::fprintf(stream_, "\r%zu rows done", done);
    std::fflush(stream_);
    return;
  }
  const std::size_t total = *total_;
  // Filled cells scale done to kWidth; for example 5 of 20 gives 5*30/20 = 7 cells, and done at or
  // past the total fills all 30, so the dots never go negative.
  const std::size_t filled = done >= total ? kWidth : done * kWidth / total;
  std::string bar(filled, '#');
  bar.append(kWidth - filled, '.');
  std::fprintf(stream_, "\r[%s] %zu/%zu", bar.c_str(), done, total);
  std::fflush(stream_);
}

}  // namespace consulta::cli
