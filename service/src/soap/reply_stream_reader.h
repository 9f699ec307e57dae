// The reading of a plain reply's envelope in one streaming pass, without a tree (private
// header of the library). A plain reply is what the service sends: the envelope, a body
// holding one response element, its result and the records, elements and text only. The
// pass gives exactly what the tree reader gives for such a reply; it leaves every other
// reply to the tree reader, unread: a header, a fault, href or id attributes, mixed
// content in a field, a second element in the response, a declaration, entity, CDATA
// section, comment or processing instruction, an error of any kind, a bound reached.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "consulta/contract.h"

namespace consulta {

// The result record (null when the reply holds no result), or nullopt when the reply is
// not a plain one and must be read as a tree. Never throws for the reply's content.
std::optional<std::unique_ptr<cResultado>> ReadPlainReply(std::string_view envelope_text);

}  // namespace consulta
