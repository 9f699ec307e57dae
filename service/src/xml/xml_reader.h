// The one XML reader of the library (private header, free of libxml2 types). Used by
// the reply decoder, the service description and the request reader. Reading is
// namespace-aware, takes the encoding from the byte-order mark or the declaration
// (UTF-8 otherwise), never touches the network, loads no DTD and no external entity,
// bounds entity expansion and nesting depth (256 levels), and drops text nodes made
// only of white space.
//
// The tree holds no entity reference nodes: a reference to an internal entity (declared
// in the document's internal subset) is replaced by the entity's content, in element
// content and in attribute values, and adjacent text nodes are merged, so that "a&e;b"
// reads as one text node. A reference to an external or an undeclared entity fails the
// read. CDATA sections stay CDATA section nodes.
//
// A Document owns its tree; a Node is a small handle on one node of it, valid while the
// document lives. A null handle (default, or the end of a walk) tests false, and every
// query on it gives the empty answer.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "consulta/errors.h"
#include "xml/xml_limits.h"

namespace consulta::xml {

enum class NodeKind { Element, Text, CData, Comment, ProcessingInstruction, Document, Other };

class Node {
 public:
  Node() = default;

  explicit operator bool() const { return node_ != nullptr; }
  friend bool operator==(Node a, Node b) { return a.node_ == b.node_; }

  NodeKind Kind() const;  // Other for a null handle
  bool IsElement() const { return Kind() == NodeKind::Element; }
  // A text node or a CDATA section.
  bool IsCharacterData() const;

  // Local name (the part after the first ':'), namespace URI ("" when none).
  std::string_view LocalName() const;
  std::string_view NamespaceUri() const;

  // The character data of a text, CDATA section, comment or processing-instruction
  // node; empty for other nodes.
  std::string_view Content() const;
  // The text of the node and all its descendants, concatenated in document order.
  std::string TextContent() const;

  Node Parent() const;  // the document node above the document element
  // All children in document order, whatever their kind.
  Node FirstChild() const;
  Node NextSibling() const;
  // First element child / next element sibling, skipping other node kinds.
  Node FirstElementChild() const;
  Node NextElementSibling() const;

  // An attribute without namespace, by name; nullopt when absent or not an element.
  std::optional<std::string> Attribute(std::string_view name) const;
  // An attribute in a namespace, by local name; nullopt when absent.
  std::optional<std::string> AttributeNs(std::string_view namespace_uri,
                                         std::string_view name) const;
  // The namespace that a declaration on this element itself (not an inherited one)
  // binds to a non-empty prefix; nullopt when the element declares no such prefix.
  std::optional<std::string> DeclaredNamespace(std::string_view prefix) const;

  // The XML text of the node (markup included), as serialized by the reader.
  std::string XmlText() const;
  // The XML text of all children, concatenated in document order.
  std::string ChildrenXmlText() const;

  // For hashed containers keyed by node.
  struct Hash {
    std::size_t operator()(Node node) const { return std::hash<const void*>()(node.node_); }
  };

 private:
  friend class Document;
  explicit Node(void* node) : node_(node) {}
  void* node_ = nullptr;  // the reader's node
};

class Document {
 public:
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  ~Document() = default;

  // The document element, or a null handle.
  Node Root() const;

 private:
  friend Document ParseDocument(std::string_view bytes, NodeBudget* shared);
  struct Deleter {
    void operator()(void* doc) const noexcept;
  };
  explicit Document(void* doc) : doc_(doc) {}
  std::unique_ptr<void, Deleter> doc_;
};

// Parses a whole document. Throws EDOMParseError whose message is the reader's reason,
// CR LF, "Line: N", CR LF and the first 40 characters of the offending source line.
Document ParseDocument(std::string_view bytes);

// A parse that would make more tree nodes than remain in the budget it was given (the
// document's own bound not reached). The message says how many remained.
class SharedNodesSpent : public Exception {
 public:
  using Exception::Exception;
};

// Parses like ParseDocument(bytes), the tree's nodes taken from `shared` too (for
// documents read together, such as a description and its imports): the parse fails
// with SharedNodesSpent when fewer remain there than it makes.
Document ParseDocument(std::string_view bytes, NodeBudget* shared);

}  // namespace consulta::xml
