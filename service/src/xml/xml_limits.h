// What one document may make the XML reader do: how many attributes one element may
// carry (the parser compares each attribute with every other one of its element, so
// its time grows with the square of that number; checked in one linear pass before
// the parser starts), and how many tree nodes the document may make (each costs some
// 130 bytes however short its markup, so a tree may be thirty times its document;
// counted while the parser builds them, and by the entity expansion after it)
// (private header of the library).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// libxml2's own types, declared as libxml2 declares them, so that this header (and the
// tests that read its limits) need none of its headers.
struct _xmlParserCtxt;
struct _xmlSAXHandler;
struct _xmlNode;

namespace consulta::xml {

// Attributes one element may carry, its own and any default that the document's
// declarations could add to it: real elements carry a handful (a description's
// definitions element some twenty namespace declarations); a few hundred keep the
// parser's comparisons of them below a millisecond per element.
inline constexpr std::size_t kMaxAttributesPerElement = 256;

// Tree nodes any document may make (about 1 MB of tree), enough for every real reply
// and description whatever their layout (the largest real description makes some
// three thousand), and small enough that a small reply that expands entities into
// many elements stays within the client's memory bound for small replies (4 MiB).
inline constexpr std::size_t kNodeAllowance = 8192;
// Beyond that, one node per this many bytes of document: the tree then stays within
// some ten times the document's size. Indented real documents take nine to fifteen
// bytes per node, and only the allowance is ever reached by them.
inline constexpr std::size_t kBytesPerNode = 12;
// And never more than this many (some 200 MB of tree), whatever the document's size.
inline constexpr std::size_t kMaxNodes = 1'500'000;

// The tree nodes a document may still make.
class NodeBudget {
 public:
  explicit NodeBudget(std::size_t remaining = 0) : remaining_(remaining) {}
  // The budget of a document of that many bytes.
  static NodeBudget ForDocument(std::size_t bytes);
  // Takes `nodes` from the budget; false (and nothing taken) when fewer remain.
  bool Take(std::size_t nodes);
  std::size_t remaining() const { return remaining_; }

 private:
  std::size_t remaining_;
};

// The tree nodes one element makes: the element, its namespace declarations, and each
// attribute with its value.
inline std::size_t ElementNodes(int namespaces, int attributes) {
  return 1 + static_cast<std::size_t>(namespaces > 0 ? namespaces : 0) +
         2 * static_cast<std::size_t>(attributes > 0 ? attributes : 0);
}

// Why a document is refused, and the line (1-based) where that was found.
struct LimitBreach {
  std::string reason;
  int line = 1;
};

// Counts the attributes of each element, in one pass over the document's markup in
// the encoding the parser will read it in (UTF-8, the single-byte encodings that keep
// ASCII as it is, or UTF-16); a document in any other encoding is refused, since its
// markup cannot be counted. The counts are upper bounds of what the parser compares,
// whatever the document's faults.
std::optional<LimitBreach> ScanAttributes(std::string_view bytes);

// While it lives, takes every node the parser of `ctxt` makes (entity contents
// included) from `budget`, and stops the parser, before the node is made, once the
// budget is spent. One at a time per thread.
class TreeBuildLimit {
 public:
  TreeBuildLimit(_xmlParserCtxt* ctxt, NodeBudget& budget);
  ~TreeBuildLimit();
  TreeBuildLimit(const TreeBuildLimit&) = delete;
  TreeBuildLimit& operator=(const TreeBuildLimit&) = delete;

  // Set once the budget was spent.
  const std::optional<LimitBreach>& breach() const { return breach_; }

 private:
  friend struct TreeBuildCallbacks;
  bool Take(void* ctx, std::size_t nodes);

  _xmlParserCtxt* ctxt_;
  NodeBudget& budget_;
  std::size_t limit_;
  std::unique_ptr<_xmlSAXHandler> original_;  // the parser's callbacks, restored at the end
  std::optional<LimitBreach> breach_;
  TreeBuildLimit* outer_;
};

// Readies libxml2 for a parse on the calling thread: its global state is set up once,
// and the messages it would print on this thread itself (those of its allocator and
// tree functions, which reach no parser's own error callback: "out of memory", for
// one) go nowhere, as the reader reports every failure as an exception of its own.
void PrepareParser();

// The nodes of a node list and of everything below it (attributes and their values
// included), counted up to `limit` + 1 at most.
std::size_t CountNodes(const _xmlNode* list, std::size_t limit);

}  // namespace consulta::xml
