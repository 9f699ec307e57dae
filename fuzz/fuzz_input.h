// How the fuzz targets of multipart bodies read their input: a boundary line, then the
// body. The boundary is everything before the first line feed when one comes within
// the first 100 bytes (empty for an input that begins with a line feed); otherwise the
// boundary is empty and the whole input is the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace consulta::fuzz {

struct BoundaryAndBody {
  std::string_view boundary;
  std::string_view body;
};

inline BoundaryAndBody SplitBoundary(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.substr(0, 100).find('\n');
  if (line_end == std::string_view::npos) return {{}, input};
  return {input.substr(0, line_end), input.substr(line_end + 1)};
}

}  // namespace consulta::fuzz
