// The tidying pass of the XML reader over a freshly parsed libxml2 tree (private to
// the reader: libxml2 types).
#pragma once

#include <libxml/tree.h>

#include <string_view>

#include "xml/xml_limits.h"

namespace consulta::xml {

// Brings a freshly parsed tree into the form the readers rely on, in one pass over the
// elements (an explicit walk: no recursion, whatever the depth):
// - every reference to an internal entity is replaced by a copy of the entity's
//   content, in element content and in attribute values, within a size allowance;
//   references to external or undeclared entities fail the parse, so nothing outside
//   the document is ever read; the nodes copied are taken from `nodes`;
// - adjacent text nodes are merged into one;
// - text nodes made only of white space are dropped from element content;
// - an ampersand of a namespace name, which the parser keeps as "&#38;", is "&" again.
// `bytes` is the parsed input, for the source line of a failure, which is raised as
// EDOMParseError like a parse error.
void TidyTree(xmlDoc* doc, std::string_view bytes, NodeBudget& nodes);

}  // namespace consulta::xml
