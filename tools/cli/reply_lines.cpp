#include "reply_lines.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/query_inputs.h"
#include "consulta/presentation/reply_presentation.h"

namespace consulta::cli {
namespace {

void WriteLines(std::ostream& out, const cResultado& result) {
  for (const std::string& line : ReplyLines(result)) out << EscapeForOneLine(line) << '\n';
}

}  // namespace

std::string ServiceTitle(int32_t code, std::span<const std::string> items) {
  for (const std::string& item : items) {
    const std::string item_code = CodeOfItem(item);
    int32_t value = 0;
    const char* end = item_code.data() + item_code.size();
    const auto [at, error] = std::from_chars(item_code.data(), end, value);
    if (error == std::errc() && at == end && !item_code.empty() && value == code) return item;
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(code));
  return digits;
}

void WriteReplyLines(std::ostream& out, const cResultado* result,
                     std::span<const std::string> service_items) {
  if (result == nullptr) {
    out << kNoResultLine << '\n';
    return;
  }
  std::size_t records = 0;
  for (const auto& record : result->Servicos) records += record ? 1 : 0;
  if (records < 2) {
    WriteLines(out, *result);
    return;
  }
  // Each record's lines as the window writes them, under the name of its service.
  for (const auto& record : result->Servicos) {
    if (!record) continue;
    out << "== " << EscapeForOneLine(ServiceTitle(record->Codigo, service_items)) << " ==\n";
    cResultado one;
    one.Servicos.push_back(std::make_unique<cServico>(*record));
    WriteLines(out, one);
  }
}

}  // namespace consulta::cli
