#include "xml/xml_limits.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include "consulta/text.h"

namespace consulta::xml {
namespace {

using ascii::EqualsIgnoreCase;
using ascii::IsWhiteSpace;
using ascii::StartsWithIgnoreCase;

// How the document's characters are stored: one byte each (UTF-8 and the single-byte
// encodings), or UTF-16 code units of either byte order.
enum class Units { Bytes, Utf16Le, Utf16Be };

// The code units of a document, from `start` (after any byte-order mark), their kind
// known at compile time so that a pass over them costs a few instructions a unit.
template <Units kUnits>
class UnitReader {
 public:
  UnitReader(std::string_view bytes, std::size_t start) : bytes_(bytes.substr(start)) {}

  std::size_t size() const { return kUnits == Units::Bytes ? bytes_.size() : bytes_.size() / 2; }
  // The unit at `i`; 0 past the end.
  std::uint32_t operator[](std::size_t i) const { return i < size() ? At(i) : 0; }
  // The unit at `i` < size().
  std::uint32_t At(std::size_t i) const {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes_[at]); };
    if constexpr (kUnits == Units::Bytes) return byte(i);
    if constexpr (kUnits == Units::Utf16Le)
      return byte(2 * i) | static_cast<std::uint32_t>(byte(2 * i + 1)) << 8;
    return static_cast<std::uint32_t>(byte(2 * i)) << 8 | byte(2 * i + 1);
  }
  // The first unit `c` (ASCII) at or after `from`, or size().
  std::size_t Find(char c, std::size_t from) const {
    if constexpr (kUnits == Units::Bytes) {
      const std::size_t at = bytes_.find(c, from);
      return at == std::string_view::npos ? size() : at;
    }
    while (from < size() && At(from) != static_cast<unsigned char>(c)) ++from;
    return from;
  }
  // The first unit at or after `from` that is an ASCII character marked in `marks`, or
  // size().
  std::size_t FindAny(const std::array<bool, 128>& marks, std::size_t from) const {
    const std::size_t end = size();
    while (from < end) {
      const std::uint32_t c = At(from);
      if (c < 128 && marks[c]) break;
      ++from;
    }
    return from;
  }
  // The line (1-based) of the unit at `i`.
  int LineOf(std::size_t i) const {
    int line = 1;
    for (std::size_t k = 0; k < i && k < size(); ++k) line += At(k) == '\n';
    return line;
  }

 private:
  std::string_view bytes_;
};

// The encoding named by the XML declaration at the document's start, as ASCII; empty
// when there is none.
template <typename Reader>
std::string DeclaredEncoding(const Reader& text) {
  auto at = [&](std::size_t i) { return text[i] < 0x80 ? static_cast<char>(text[i]) : '\x80'; };
  std::array<char, 256> units{};
  std::size_t length = 0;
  while (length < text.size() && length < units.size()) {
    units[length] = at(length);
    ++length;
    if (length >= 2 && units[length - 2] == '?' && units[length - 1] == '>') break;
  }
  const std::string_view declaration(units.data(), length);
  if (!declaration.starts_with("<?xml")) return {};
  const std::size_t key = declaration.find("encoding");
  if (key == std::string::npos) return {};
  std::size_t i = key + 8;
  auto skip_blanks = [&] {
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' ||
                                      declaration[i] == '\r' || declaration[i] == '\n'))
      ++i;
  };
  skip_blanks();
  if (i >= declaration.size() || declaration[i] != '=') return {};
  ++i;
  skip_blanks();
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
  const std::size_t end = declaration.find(declaration[i], i + 1);
  if (end == std::string::npos) return {};
  return std::string(declaration.substr(i + 1, end - i - 1));
}

// Single-byte encodings in which every ASCII character is the byte it is in ASCII and
// no other character uses those bytes, so that the markup's bytes can be counted as
// they are. A document in UTF-8 content labelled UTF-16 is read as UTF-8 by the parser.
bool KeepsAscii(std::string_view encoding) {
  static constexpr std::array<std::string_view, 6> kNames = {"UTF-8", "UTF8",   "US-ASCII",
                                                             "ASCII", "UTF-16", "UTF16"};
  static constexpr std::array<std::string_view, 6> kPrefixes = {
      "ISO-8859-", "ISO8859-", "ISO_8859-", "ISO-LATIN-", "WINDOWS-125", "CP125"};
  if (encoding.empty()) return true;
  for (std::string_view name : kNames)
    if (EqualsIgnoreCase(encoding, name)) return true;
  for (std::string_view prefix : kPrefixes)
    if (StartsWithIgnoreCase(encoding, prefix)) return true;
  return EqualsIgnoreCase(encoding, "LATIN1") || EqualsIgnoreCase(encoding, "L1");
}

// A document in UTF-16 may only name UTF-16 in its byte order: any other name would
// make the parser read the rest in another encoding.
bool IsUtf16Name(std::string_view encoding, Units units) {
  return encoding.empty() || EqualsIgnoreCase(encoding, "UTF-16") ||
         EqualsIgnoreCase(encoding, "UTF16") ||
         EqualsIgnoreCase(encoding, units == Units::Utf16Le ? "UTF-16LE" : "UTF-16BE");
}

bool IsNameStart(std::uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

std::string Count(std::size_t n) { return std::to_string(n); }

// One pass over the document's units. Every '<' followed by a name starts an element,
// wherever it stands (in a comment, a section or an entity's value too): the parser
// goes on after an error, so the count may not trust the document to be well formed.
// In a tag, '=' followed by a quote is an attribute; in an attribute-list declaration
// every quoted value is a default that the parser may compare with every element's
// attributes.
template <typename Reader>
class Scanner {
 public:
  explicit Scanner(const Reader& text) : text_(text) {}

  std::optional<LimitBreach> Run() {
    // The units that end a stretch of each state; every other unit leaves it as it is.
    static constexpr std::array<bool, 128> kInTag = Marks("<>\"'");
    static constexpr std::array<bool, 128> kInDoubleQuotes = Marks("<\"");
    static constexpr std::array<bool, 128> kInSingleQuotes = Marks("<'");
    const std::size_t size = text_.size();
    std::size_t i = 0;
    while (true) {
      switch (state_) {
        case State::Content:
          i = text_.Find('<', i);
          break;
        case State::Tag:
          i = text_.FindAny(kInTag, i);
          break;
        case State::Quote:
          i = text_.FindAny(quote_ == '"' ? kInDoubleQuotes : kInSingleQuotes, i);
          break;
      }
      if (i >= size) return std::nullopt;
      const std::uint32_t c = text_.At(i);
      if (c == '<') {
        StartMarkup(i);
      } else if (state_ == State::Quote) {  // its closing quote
        state_ = State::Tag;
      } else if (c == '>') {
        state_ = State::Content;
      } else {  // a quote opening a value: an attribute's when it follows '='
        if ((kind_ == TagKind::Element && FollowsEquals(i)) || kind_ == TagKind::AttributeList)
          if (!AddAttribute()) return breach_;
        quote_ = c;
        state_ = State::Quote;
      }
      ++i;
    }
  }

 private:
  enum class State { Content, Tag, Quote };
  enum class TagKind { Element, AttributeList, Other };

  static constexpr std::array<bool, 128> Marks(std::string_view units) {
    std::array<bool, 128> marks{};
    for (char c : units) marks[static_cast<unsigned char>(c)] = true;
    return marks;
  }

  // Whether the last unit before `i` in the tag that is not white space is '='.
  bool FollowsEquals(std::size_t i) const {
    while (i > tag_start_ && IsWhiteSpace(text_.At(i - 1))) --i;
    return i > tag_start_ && text_.At(i - 1) == '=';
  }

  void StartMarkup(std::size_t i) {
    state_ = State::Tag;
    tag_start_ = i;
    const std::uint32_t next = text_[i + 1];
    kind_ = IsNameStart(next)                          ? TagKind::Element
            : next == '!' && Matches(i + 2, "ATTLIST") ? TagKind::AttributeList
                                                       : TagKind::Other;
    attributes_ = defaults_;
  }

  bool Matches(std::size_t at, std::string_view word) const {
    for (std::size_t k = 0; k < word.size(); ++k)
      if (text_[at + k] != static_cast<unsigned char>(word[k])) return false;
    return true;
  }

  bool AddAttribute() {
    std::size_t& count = kind_ == TagKind::Element ? attributes_ : defaults_;
    if (++count > kMaxAttributesPerElement) {
      breach_ = LimitBreach{(kind_ == TagKind::Element ? "Too many attributes on one element: "
                                                       : "Too many attribute defaults: ") +
                                std::string("more than ") + Count(kMaxAttributesPerElement),
                            text_.LineOf(tag_start_)};
      return false;
    }
    return true;
  }

  const Reader& text_;
  std::size_t tag_start_ = 0;
  State state_ = State::Content;
  TagKind kind_ = TagKind::Other;
  std::uint32_t quote_ = 0;
  std::size_t attributes_ = 0;
  std::size_t defaults_ = 0;
  std::optional<LimitBreach> breach_;
};

// Whether `bytes` holds at most `most` quotes (" or '), counted byte by byte: a UTF-16
// quote holds such a byte, so the count bounds its quotes too.
bool HasAtMostQuotes(std::string_view bytes, std::size_t most) {
  std::size_t quotes = 0;
  for (const char quote : {'"', '\''})
    for (std::size_t at = bytes.find(quote); at != std::string_view::npos;
         at = bytes.find(quote, at + 1))
      if (++quotes > most) return false;
  return true;
}

template <Units kUnits>
std::optional<LimitBreach> ScanUnits(std::string_view bytes, std::size_t start) {
  const UnitReader<kUnits> text(bytes, start);
  const std::string encoding = DeclaredEncoding(text);
  if (kUnits == Units::Bytes ? !KeepsAscii(encoding) : !IsUtf16Name(encoding, kUnits))
    return LimitBreach{"Unsupported encoding " + encoding.substr(0, 40)};
  // The scan counts an attribute or a default at the quote that opens its value, so a
  // document with no more quotes than one element may carry attributes cannot breach
  // the bound (a reply holds a dozen): only longer documents are scanned.
  if (HasAtMostQuotes(bytes.substr(start), kMaxAttributesPerElement)) return std::nullopt;
  return Scanner<UnitReader<kUnits>>(text).Run();
}

void IgnoreMessage(void*, const char*, ...) {}
void IgnoreError(void*, xmlError*) {}

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool NodeBudget::Take(std::size_t nodes) {
  if (nodes > remaining_) return false;
  remaining_ -= nodes;
  return true;
}

NodeBudget NodeBudget::ForDocument(std::size_t bytes) {
  return NodeBudget(std::min(kMaxNodes, kNodeAllowance + bytes / kBytesPerNode));
}

std::optional<LimitBreach> ScanAttributes(std::string_view bytes) {
  using namespace std::string_view_literals;
  // The parser's own detection: four-byte signatures first, then byte-order marks.
  Units units = Units::Bytes;
  std::size_t start = 0;
  if (StartsWith(bytes, "\x3C\x00\x3F\x00"sv)) {
    units = Units::Utf16Le;
  } else if (StartsWith(bytes, "\x00\x3C\x00\x3F"sv)) {
    units = Units::Utf16Be;
  } else if (StartsWith(bytes, "\x00\x00\x00\x3C"sv) || StartsWith(bytes, "\x3C\x00\x00\x00"sv) ||
             StartsWith(bytes, "\x00\x00\x3C\x00"sv) || StartsWith(bytes, "\x00\x3C\x00\x00"sv) ||
             StartsWith(bytes, "\x4C\x6F\xA7\x94"sv)) {
    return LimitBreach{
        "Unsupported encoding: only UTF-8, UTF-16 and single-byte encodings "
        "are read"};
  } else if (StartsWith(bytes, "\xEF\xBB\xBF"sv)) {
    start = 3;
  } else if (StartsWith(bytes, "\xFE\xFF"sv)) {
    units = Units::Utf16Be;
    start = 2;
  } else if (StartsWith(bytes, "\xFF\xFE"sv)) {
    units = Units::Utf16Le;
    start = 2;
  }
  switch (units) {
    case Units::Bytes:
      return ScanUnits<Units::Bytes>(bytes, start);
    case Units::Utf16Le:
      return ScanUnits<Units::Utf16Le>(bytes, start);
    case Units::Utf16Be:
      return ScanUnits<Units::Utf16Be>(bytes, start);
  }
  return std::nullopt;
}

// The parser's callbacks that make nodes, each taking its nodes from the budget of the
// parse under way in this thread before it hands over to the tree builder.
struct TreeBuildCallbacks {
  static thread_local TreeBuildLimit* current;

  static void StartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                             const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                             int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
    if (current->Take(ctx, ElementNodes(nb_namespaces, nb_attributes)))
      current->original_->startElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces,
                                         nb_attributes, nb_defaulted, attributes);
  }
  static void Characters(void* ctx, const xmlChar* text, int length) {
    if (current->Take(ctx, 1)) current->original_->characters(ctx, text, length);
  }
  static void IgnorableWhitespace(void* ctx, const xmlChar* text, int length) {
    if (current->Take(ctx, 1)) current->original_->ignorableWhitespace(ctx, text, length);
  }
  static void CdataBlock(void* ctx, const xmlChar* text, int length) {
    if (current->Take(ctx, 1)) current->original_->cdataBlock(ctx, text, length);
  }
  static void Comment(void* ctx, const xmlChar* text) {
    if (current->Take(ctx, 1)) current->original_->comment(ctx, text);
  }
  static void ProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    if (current->Take(ctx, 1)) current->original_->processingInstruction(ctx, target, data);
  }
  static void Reference(void* ctx, const xmlChar* name) {
    if (current->Take(ctx, 1)) current->original_->reference(ctx, name);
  }
  // A declaration of the internal subset: its record, copies of its name and content,
  // and the entry that finds it, some 400 bytes in all.
  static void EntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* public_id,
                         const xmlChar* system_id, xmlChar* content) {
    if (current->Take(ctx, 3))
      current->original_->entityDecl(ctx, name, type, public_id, system_id, content);
  }
  static void AttributeDecl(void* ctx, const xmlChar* element, const xmlChar* name, int type,
                            int def, const xmlChar* default_value, xmlEnumeration* values) {
    if (current->Take(ctx, 3))
      current->original_->attributeDecl(ctx, element, name, type, def, default_value, values);
    else
      xmlFreeEnumeration(values);  // the callback owns them
  }
  static void ElementDecl(void* ctx, const xmlChar* name, int type, xmlElementContent* content) {
    if (current->Take(ctx, 3)) current->original_->elementDecl(ctx, name, type, content);
  }
};

thread_local TreeBuildLimit* TreeBuildCallbacks::current = nullptr;

TreeBuildLimit::TreeBuildLimit(_xmlParserCtxt* ctxt, NodeBudget& budget)
    : ctxt_(ctxt),
      budget_(budget),
      limit_(budget.remaining()),
      original_(std::make_unique<xmlSAXHandler>(*ctxt->sax)),
      outer_(TreeBuildCallbacks::current) {
  TreeBuildCallbacks::current = this;
  xmlSAXHandler* sax = ctxt->sax;
  if (sax->startElementNs) sax->startElementNs = &TreeBuildCallbacks::StartElementNs;
  if (sax->characters) sax->characters = &TreeBuildCallbacks::Characters;
  if (sax->ignorableWhitespace) sax->ignorableWhitespace = &TreeBuildCallbacks::IgnorableWhitespace;
  if (sax->cdataBlock) sax->cdataBlock = &TreeBuildCallbacks::CdataBlock;
  if (sax->comment) sax->comment = &TreeBuildCallbacks::Comment;
  if (sax->processingInstruction)
    sax->processingInstruction = &TreeBuildCallbacks::ProcessingInstruction;
  if (sax->reference) sax->reference = &TreeBuildCallbacks::Reference;
  if (sax->entityDecl) sax->entityDecl = &TreeBuildCallbacks::EntityDecl;
  if (sax->attributeDecl) sax->attributeDecl = &TreeBuildCallbacks::AttributeDecl;
  if (sax->elementDecl) sax->elementDecl = &TreeBuildCallbacks::ElementDecl;
}

TreeBuildLimit::~TreeBuildLimit() {
  *ctxt_->sax = *original_;
  TreeBuildCallbacks::current = outer_;
}

bool TreeBuildLimit::Take(void* ctx, std::size_t nodes) {
  if (breach_) return false;
  if (budget_.Take(nodes)) return true;
  const int line = ctxt_->input != nullptr ? ctxt_->input->line : 1;
  breach_ = LimitBreach{"Too many nodes for the document's size: more than " + Count(limit_),
                        line > 0 ? line : 1};
  // The parse of an entity's content runs in a context of its own.
  if (ctx != nullptr && ctx != ctxt_) xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
  xmlStopParser(ctxt_);
  return false;
}

void PrepareParser() {
  static const bool parser_ready = (xmlInitParser(), true);
  (void)parser_ready;
  // Both handlers are per thread in libxml2; a parser's own error callback still comes
  // first for what its parse reports.
  thread_local const bool quiet = (xmlSetGenericErrorFunc(nullptr, &IgnoreMessage),
                                   xmlSetStructuredErrorFunc(nullptr, &IgnoreError), true);
  (void)quiet;
}

std::size_t CountNodes(const _xmlNode* list, std::size_t limit) {
  std::size_t count = 0;
  // An explicit walk: no recursion, whatever the depth.
  const xmlNode* node = list;
  while (node != nullptr && count <= limit) {
    ++count;
    if (node->type == XML_ELEMENT_NODE)
      for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next)
        count += 1 + CountNodes(attr->children, limit);
    if (node->type != XML_ATTRIBUTE_NODE && node->type != XML_ENTITY_REF_NODE &&
        node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      // Climbing ends where the list began: its nodes share one parent.
      if (node == nullptr || node == list->parent) return count;
    }
    if (node != nullptr) node = node->next;
  }
  return count;
}

}  // namespace consulta::xml
