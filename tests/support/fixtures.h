// Reading the recorded real-service fixtures and the tests' own data files.
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace consulta::testing {

// The whole content of a file; throws when it cannot be opened.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open test file " + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A file of the recorded real-service fixtures, by name.
inline std::string ReadFixture(const std::string& name) {
  return ReadWholeFile(std::string(CONSULTA_FIXTURES_DIR) + "/" + name);
}

// Replaces every occurrence of `from` in `text` by `to`.
inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

}  // namespace consulta::testing
