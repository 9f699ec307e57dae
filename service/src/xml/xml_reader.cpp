/*
 * Parses XML bytes into a libxml2 tree held by a Document and answers queries on it through Node
 * handles. ParseDocument first runs the attribute scan. It then parses with a context whose errors
 * go to FirstError through the context's private pointer, while a TreeBuildLimit counts tree nodes
 * against a budget. A bound reached, a parse failure or a namespace error throws with the line and
 * its source text. Otherwise TidyTree reshapes the tree, and the nodes used are charged to the
 * shared budget. The string_views that Node returns point into the tree, so they are valid only
 * while the Document lives.
 */
#include "xml/xml_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <cstddef>

#include "consulta/errors.h"
#include "xml/parse_error.h"
#include "xml/tree_tidier.h"
#include "xml/xml_limits.h"

namespace consulta::xml {
namespace {

struct CtxtDeleter {
  void operator()(xmlParserCtxt* ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};

// Keeps the first error (not warning) that the parser reports. A namespace name that
// is not a valid URI is reported as a namespace error, but XML does not make it one:
// it is let through.
struct FirstError {
  bool recorded = false;
  bool namespace_error = false;
  std::string reason;
  int line = 0;

  // Called by libxml2 for each structured error, with the parser context as user data, so
  // ctxt->_private must point at this FirstError before parsing starts. Warnings are ignored. A
  // namespace error sets namespace_error even when an earlier error is already recorded, so a
  // later namespace error still fails the read.
  static void Record(void* user_data, xmlError* error) {
    auto* ctxt = static_cast<xmlParserCtxt*>(user_data);
    auto* self = ctxt ? static_cast<FirstError*>(ctxt->_private) : nullptr;
    if (self == nullptr || error == nullptr || error->level < XML_ERR_ERROR) return;
    if (error->domain == XML_FROM_NAMESPACE) {
      if (error->code == XML_WAR_NS_URI || error->code == XML_WAR_NS_URI_RELATIVE) return;
      self->namespace_error = true;
    }
    if (self->recorded) return;
    self->recorded = true;
    self->reason = error->message ? error->message : "Document is not well-formed";
    self->line = error->line;
  }
};

// Returns the attribute's value, or "" when xmlNodeListGetString gives null.
std::optional<std::string> AttrValue(const xmlAttr* attr) {
  if (attr == nullptr) return std::nullopt;
  // After tidying, an attribute's children are text nodes only.
  if (attr->children != nullptr && attr->children->next == nullptr &&
      attr->children->type == XML_TEXT_NODE)
    return std::string(reinterpret_cast<const char*>(attr->children->content));
  // Used when the attribute has several children or a non-text one; these are concatenated into
  // one newly allocated string, which is freed after copying.
  xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
  std::string result = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return result;
}

// Node stores a void pointer so that its header stays free of libxml2 types; Raw casts it back.
const xmlNode* Raw(const void* node) { return static_cast<const xmlNode*>(node); }

std::string_view Text(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

[[noreturn]] void ThrowSharedNodesSpent(std::size_t remaining) {
  throw SharedNodesSpent("more tree nodes than the " + std::to_string(remaining) + " that remain");
}

}  // namespace

// Frees the whole tree, which leaves every Node taken from this Document dangling.
void Document::Deleter::operator()(void* doc) const noexcept {
  xmlFreeDoc(static_cast<xmlDoc*>(doc));
}

Node Document::Root() const {
  return Node(doc_ ? xmlDocGetRootElement(static_cast<xmlDoc*>(doc_.get())) : nullptr);
}

Document ParseDocument(std::string_view bytes) { return ParseDocument(bytes, nullptr); }

Document ParseDocument(std::string_view bytes, NodeBudget* shared) {
  PrepareParser();
  if (bytes.size() > static_cast<size_t>(INT_MAX))
    ThrowParseError("Document is too large", 1, SourceLine(bytes, 1));
  if (std::optional<LimitBreach> breach = ScanAttributes(bytes))
    ThrowParseError(breach->reason, breach->line, SourceLine(bytes, breach->line));
  std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw Exception("Out of memory while reading XML");
  // The first error is the one reported: after it the parser may go on and report
  // consequences of it.
  FirstError first_error;
  // Both hooks must be set before xmlCtxtReadMemory, since Record finds FirstError only through
  // _private.
  ctxt->_private = &first_error;
  ctxt->sax->serror = &FirstError::Record;
  // No XML_PARSE_NOENT: the parser substitutes no entity and never loads an external
  // one (the tidying pass expands internal entities only). No DTD loading, no network,
  // no XML_PARSE_HUGE: libxml2 keeps its limits on entity loops and amplification and
  // on nesting depth.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // The document's own budget comes from its size. When the shared budget has fewer nodes left, a
  // copy of it is used instead. For example, with 1000 allowed by size and 300 left in shared, the
  // parse runs on 300.
  NodeBudget nodes = NodeBudget::ForDocument(bytes.size());
  const bool shared_bounds = shared != nullptr && shared->remaining() < nodes.remaining();
  if (shared_bounds) nodes = *shared;
  const std::size_t nodes_given = nodes.remaining();
  std::optional<TreeBuildLimit> limit(std::in_place, ctxt.get(), nodes);
  Document doc(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                 nullptr, options));
  if (const std::optional<LimitBreach> breach = limit->breach()) {
    doc.doc_.reset();
    // When the shared budget was the tighter bound, the failure is reported as SharedNodesSpent,
    // naming the count given (300 in the example), rather than as a parse error.
    if (shared_bounds) ThrowSharedNodesSpent(nodes_given);
    ThrowParseError(breach->reason, breach->line, SourceLine(bytes, breach->line));
  }
  limit.reset();
  // A namespace error (an undeclared prefix, for instance) fails the read as well: the
  // tree is namespace-aware.
  if (doc.doc_ == nullptr || !ctxt->wellFormed || first_error.namespace_error) {
    doc.doc_.reset();
    if (!first_error.recorded) first_error.reason = "Document is not well-formed";
    int line = first_error.line > 0 ? first_error.line : 1;
    ThrowParseError(std::move(first_error.reason), line, SourceLine(bytes, line));
  }
  // Tidying draws on the same nodes budget as the build.
  TidyTree(static_cast<xmlDoc*>(doc.doc_.get()), bytes, nodes);
  // Charges the shared budget with the drop from nodes_given to what remains. For example, 300
  // given and 120 left takes 180.
  if (shared != nullptr) shared->Take(nodes_given - nodes.remaining());
  return doc;
}

// Node types not listed (attributes, DTD nodes and others) map to Other.
NodeKind Node::Kind() const {
  if (node_ == nullptr) return NodeKind::Other;
  switch (Raw(node_)->type) {
    case XML_ELEMENT_NODE:
      return NodeKind::Element;
    case XML_TEXT_NODE:
      return NodeKind::Text;
    case XML_CDATA_SECTION_NODE:
      return NodeKind::CData;
    case XML_COMMENT_NODE:
      return NodeKind::Comment;
    case XML_PI_NODE:
      return NodeKind::ProcessingInstruction;
    case XML_DOCUMENT_NODE:
      return NodeKind::Document;
    default:
      return NodeKind::Other;
  }
}

bool Node::IsCharacterData() const {
  const NodeKind kind = Kind();
  return kind == NodeKind::Text || kind == NodeKind::CData;
}

std::string_view Node::LocalName() const { return node_ ? Text(Raw(node_)->name) : ""; }

std::string_view Node::NamespaceUri() const {
  const xmlNode* node = Raw(node_);
  return node && node->ns ? Text(node->ns->href) : "";
}

std::string_view Node::Content() const {
  switch (Kind()) {
    case NodeKind::Text:
    case NodeKind::CData:
    case NodeKind::Comment:
    case NodeKind::ProcessingInstruction:
      return Text(Raw(node_)->content);
    default:
      return {};
  }
}

// xmlNodeGetContent returns an allocated copy, which is freed here after being copied into the
// result.
std::string Node::TextContent() const {
  if (node_ == nullptr) return {};
  xmlChar* content = xmlNodeGetContent(Raw(node_));
  std::string text(Text(content));
  xmlFree(content);
  return text;
}

Node Node::Parent() const { return Node(node_ ? Raw(node_)->parent : nullptr); }

Node Node::FirstChild() const { return Node(node_ ? Raw(node_)->children : nullptr); }

Node Node::NextSibling() const { return Node(node_ ? Raw(node_)->next : nullptr); }

Node Node::FirstElementChild() const {
  Node child = FirstChild();
  while (child && !child.IsElement()) child = child.NextSibling();
  return child;
}

Node Node::NextElementSibling() const {
  Node next = NextSibling();
  while (next && !next.IsElement()) next = next.NextSibling();
  return next;
}

// Only attributes with no namespace match, so a prefixed attribute with the same local name is not
// returned; the first match wins.
std::optional<std::string> Node::Attribute(std::string_view name) const {
  if (!IsElement()) return std::nullopt;
  for (const xmlAttr* attr = Raw(node_)->properties; attr; attr = attr->next)
    if (attr->ns == nullptr && Text(attr->name) == name) return AttrValue(attr);
  return std::nullopt;
}

// Attributes are matched by namespace URI, not by prefix.
std::optional<std::string> Node::AttributeNs(std::string_view namespace_uri,
                                             std::string_view name) const {
  if (!IsElement()) return std::nullopt;
  for (const xmlAttr* attr = Raw(node_)->properties; attr; attr = attr->next)
    if (attr->ns != nullptr && Text(attr->ns->href) == namespace_uri && Text(attr->name) == name)
      return AttrValue(attr);
  return std::nullopt;
}

// Only this element's own declarations (nsDef) are searched. A default declaration has no prefix
// and never matches.
std::optional<std::string> Node::DeclaredNamespace(std::string_view prefix) const {
  if (!IsElement()) return std::nullopt;
  for (const xmlNs* ns = Raw(node_)->nsDef; ns; ns = ns->next)
    if (ns->prefix && prefix == Text(ns->prefix)) return std::string(Text(ns->href));
  return std::nullopt;
}

// Level 0 and format 0 add no indentation. The length is taken from the buffer, and the buffer is
// freed after copying.
std::string Node::XmlText() const {
  if (node_ == nullptr) return {};
  const xmlNode* node = Raw(node_);
  xmlBuffer* buffer = xmlBufferCreate();
  if (!buffer) throw Exception("Out of memory while writing XML");
  xmlNodeDump(buffer, node->doc, const_cast<xmlNode*>(node), 0, 0);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

// Each child is serialized on its own, so the node's own start and end tags are left out.
std::string Node::ChildrenXmlText() const {
  std::string text;
  for (Node child = FirstChild(); child; child = child.NextSibling()) text += child.XmlText();
  return text;
}

}  // namespace consulta::xml
