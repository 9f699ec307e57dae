// The default output of a query: the lines the window writes for the reply, with the
// controls the service may have sent shown as escapes. A reply with several records
// puts a line naming the service above each record's lines ("== 03220 SEDEX ==").
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "consulta/contract.h"

namespace consulta::cli {

// The item ("code name", as the window's service list and the REST products hold them)
// whose code's number (ItemCodeNumber) is `code`; the code alone, in five digits, when
// none has.
std::string ServiceTitle(int32_t code, std::span<const std::string> items);

// Writes the reply's lines (the line saying that no result came for a null one).
void WriteReplyLines(std::ostream& out, const cResultado* result,
                     std::span<const std::string> service_items);

}  // namespace consulta::cli
