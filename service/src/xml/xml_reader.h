// The one XML reader of the library (private header: libxml2 types stay inside the
// library). Used by the reply decoder, the service description and the request
// reader. Reading is namespace-aware, takes the encoding from the byte-order mark or
// the declaration (UTF-8 otherwise), never touches the network, loads no DTD and no
// external entity, bounds entity expansion and nesting depth (256 levels), and drops
// text nodes made only of white space.
//
// The tree handed out holds no entity reference nodes: a reference to an internal
// entity (declared in the document's internal subset) is replaced by the entity's
// content, in element content and in attribute values, and adjacent text nodes are
// merged, so that "a&e;b" reads as one text node. A reference to an external or an
// undeclared entity fails the read. CDATA sections stay CDATA section nodes.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace consulta::xml {

struct DocDeleter {
  void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// Parses a whole document. Throws EDOMParseError whose message is the reader's reason,
// CR LF, "Line: N", CR LF and the first 40 characters of the offending source line.
DocPtr ParseDocument(std::string_view bytes);

// The document element, or nullptr.
xmlNode* Root(xmlDoc* doc);

// Local name (the part after the first ':'), namespace URI ("" when none).
std::string_view LocalName(const xmlNode* node);
std::string_view NamespaceUri(const xmlNode* node);

// The character data of a text, CDATA section, comment or processing-instruction
// node; empty for other nodes.
std::string_view Content(const xmlNode* node);

// First element child / next element sibling, skipping other node kinds.
xmlNode* FirstElementChild(const xmlNode* node);
xmlNode* NextElementSibling(const xmlNode* node);
bool IsElement(const xmlNode* node);

// An attribute without namespace, by name; nullopt when absent.
std::optional<std::string> Attribute(const xmlNode* node, const char* name);
// An attribute in a namespace, by local name; nullopt when absent.
std::optional<std::string> AttributeNs(const xmlNode* node, const char* namespace_uri,
                                       const char* name);

// The XML text of a node (markup included), as serialized by the reader.
std::string XmlText(const xmlNode* node);
// The XML text of all children of a node, concatenated in document order.
std::string ChildrenXmlText(const xmlNode* node);

// ASCII-only case-insensitive comparison.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace consulta::xml
