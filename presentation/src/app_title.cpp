#include "consulta/presentation/app_title.h"

#include "consulta/utf8.h"

#include "lower_case.h"

namespace consulta {

namespace {

// Length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF8) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The character that a sequence of SequenceLength bytes encodes, or -1 when it is not
// well-formed.
long DecodeSequence(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() == 1) return byte(0) < 0x80 ? byte(0) : -1;
  long code = byte(0) & (0x7F >> bytes.size());
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if ((byte(i) & 0xC0) != 0x80) return -1;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  static constexpr long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[bytes.size()] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return -1;
  return code;
}

}  // namespace

std::string ApplicationTitle(std::string_view executable_path) {
  const auto slash = executable_path.find_last_of("/\\");
  std::string_view name =
      slash == std::string_view::npos ? executable_path : executable_path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  if (name.empty()) return {};

  std::string title;
  std::size_t i = SequenceLength(static_cast<unsigned char>(name[0]));
  if (i > name.size()) i = name.size();
  title.append(name.substr(0, i));
  while (i < name.size()) {
    std::size_t length = SequenceLength(static_cast<unsigned char>(name[i]));
    if (length > name.size() - i) length = 1;
    const long code = DecodeSequence(name.substr(i, length));
    if (code < 0) {
      title += name[i];  // a byte that is no character passes unchanged
      ++i;
      continue;
    }
    AppendUtf8(title, LowerCase(static_cast<char32_t>(code)));
    i += length;
  }
  return title;
}

}  // namespace consulta
