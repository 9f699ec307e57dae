/*
 * Writes a reply as the window's lines, each escaped to stay on one line. With two or more
 * non-null records it heads each record's lines with its service title, taken from the given
 * items. A null result writes a single no-result line.
 */
#include "reply_lines.h"

#include <cstdio>
#include <vector>

#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/query_inputs.h"
#include "consulta/presentation/reply_presentation.h"

namespace consulta::cli {
namespace {

void WriteLines(std::ostream& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out << EscapeForOneLine(line) << '\n';
}

}  // namespace

std::string ServiceTitle(int32_t code, std::span<const std::string> items) {
  for (const std::string& item : items) {
    // The first item whose code number matches wins; with no match the code is zero-padded, so
    // 3220 becomes "03220".
    if (ItemCodeNumber(item) == code) return item;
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
  // Null entries are skipped and not counted; with fewer than two real records ReplyLines writes
  // the whole result with no headings.
  for (const auto& record : result->Servicos) records += record ? 1 : 0;
  if (records < 2) {
    WriteLines(out, ReplyLines(*result));
    return;
  }
  // Each record's lines as the window writes them, under the name of its service.
  for (const auto& record : result->Servicos) {
    if (!record) continue;
    out << "== " << EscapeForOneLine(ServiceTitle(record->Codigo, service_items)) << " ==\n";
    std::vector<std::string> lines;
    AppendReplyLines(*record, lines);
    WriteLines(out, lines);
  }
}

}  // namespace consulta::cli
