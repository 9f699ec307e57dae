// A streaming pass over a plain XML document, for readers that want a few values out of
// a document without the cost of a tree (private header, free of libxml2 types).
//
// A plain document holds elements, attributes and text only: no document type
// declaration (so no entity of its own), no entity reference, no CDATA section, no
// comment and no processing instruction. The pass reads such a document with the same
// parser, options and bounds as ParseDocument (the attribute scan before parsing, the
// tree node budget counted on the same events, the nesting depth) and hands its events
// to a handler as they come. Anything else ends the pass early, unread: a document that
// is not plain, any error or warning of the parser, a bound reached, or the handler
// asking to stop. The caller then reads the document with ParseDocument, which gives it
// its own answer (its result or its error); the pass itself never throws for a
// document's content.
#pragma once

#include <cstddef>
#include <string_view>

namespace consulta::xml {

// The attributes of an element being started, valid during the handler's call.
class StreamAttributes {
 public:
  StreamAttributes(const void* const* entries, std::size_t count)
      : entries_(entries), count_(count) {}
  std::size_t size() const { return count_; }
  std::string_view LocalName(std::size_t i) const;
  std::string_view NamespaceUri(std::size_t i) const;  // "" when none

 private:
  const void* const* entries_;  // the parser's five entries per attribute
  std::size_t count_;
};

class StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  // Each returns false to end the pass.
  virtual bool StartElement(std::string_view local_name, std::string_view namespace_uri,
                            const StreamAttributes& attributes) = 0;
  virtual bool EndElement() = 0;
  // Character data of element content, in one or more pieces per run of text; a run
  // ends at the next start or end of an element.
  virtual bool Text(std::string_view piece) = 0;
};

// True when the whole document was read in one pass and it is plain, well-formed and
// within the reader's bounds; false when the pass ended early (see above).
bool StreamPlainDocument(std::string_view bytes, StreamHandler& handler);

}  // namespace consulta::xml
