// The reading of a reply's envelope as a tree: every reply, whatever it holds (header
// entries, faults, references between elements, mixed content), gets its result or its
// error here (private header of the library).
#pragma once

#include <memory>
#include <string_view>

#include "consulta/contract.h"

namespace consulta {

// The result record of an envelope's text, or null when it holds no result (no body, an
// empty body, no result element). Throws the decoder's errors (see reply_decoder.h).
std::unique_ptr<cResultado> ReadReplyTree(std::string_view envelope_text);

}  // namespace consulta
