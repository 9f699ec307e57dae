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
    const std::optional<Utf8Char> character = DecodeUtf8(name, i);
    if (!character) {
      title += name[i];  // a byte that is no character passes unchanged
      ++i;
      continue;
    }
    AppendUtf8(title, LowerCase(character->code));
    i += character->length;
  }
  return title;
}

}  // namespace consulta
