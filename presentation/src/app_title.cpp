#include "consulta/presentation/app_title.h"

namespace consulta {

namespace {

// Length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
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
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      title += static_cast<char>(c - 'A' + 'a');
      ++i;
    } else if (c == 0xC3 && i + 1 < name.size()) {
      // U+00C0..U+00DE (but not U+00D7, the multiplication sign) lower to U+00E0..U+00FE.
      auto second = static_cast<unsigned char>(name[i + 1]);
      if (second >= 0x80 && second <= 0x9E && second != 0x97) second += 0x20;
      title += static_cast<char>(c);
      title += static_cast<char>(second);
      i += 2;
    } else {
      title += static_cast<char>(c);
      ++i;
    }
  }
  return title;
}

}  // namespace consulta
