#include "xml_reader.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <cstddef>

#include "consulta/errors.h"
#include "consulta/utf8.h"

namespace consulta::xml {
namespace {

struct CtxtDeleter {
  void operator()(xmlParserCtxt* ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};

// Replacement text that internal entity references may add to a document: a fixed
// allowance plus a multiple of the document's own size. Billion-laughs style documents
// that libxml2 lets through (it only builds each entity's content once) end here.
constexpr size_t kEntityAllowance = size_t{1} << 20;
constexpr size_t kEntityAmplification = 10;

// Element nesting that the parser accepts (the document element and 256 levels below
// it); content copied from entities must not take the tree deeper.
constexpr int kMaxDepth = 257;

// The length of the well-formed UTF-8 sequence at text[pos], or 0 when there is none.
size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  size_t length = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
  return length;
}

// A document in UTF-16 (known by its byte-order mark) as UTF-8, for its source lines;
// nullopt for any other document.
std::optional<std::string> Utf16AsUtf8(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  bool little = b0 == 0xFF && b1 == 0xFE;
  if (!little && !(b0 == 0xFE && b1 == 0xFF)) return std::nullopt;
  auto unit = [&](size_t i) -> char32_t {
    auto lo = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
    auto hi = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(text, c);
  }
  return text;
}

// The first 40 characters of line `line` (1-based) of the input, as UTF-8. Bytes that
// do not form UTF-8 (a document in ISO-8859-1, for instance) are taken as Latin-1; a
// document in UTF-16 is read as such.
std::string SourceLine(std::string_view bytes, int line) {
  if (std::optional<std::string> utf8 = Utf16AsUtf8(bytes)) return SourceLine(*utf8, line);
  size_t pos = 0;
  for (int i = 1; i < line && pos != std::string_view::npos; ++i) {
    pos = bytes.find('\n', pos);
    if (pos != std::string_view::npos) ++pos;
  }
  if (pos == std::string_view::npos || pos > bytes.size()) return {};
  auto end = bytes.find('\n', pos);
  std::string_view text = bytes.substr(pos, end == std::string_view::npos ? end : end - pos);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::string source;
  size_t at = 0;
  for (int chars = 0; at < text.size() && chars < 40; ++chars) {
    if (size_t length = Utf8SequenceLength(text, at)) {
      source.append(text.substr(at, length));
      at += length;
    } else {
      AppendUtf8(source, static_cast<unsigned char>(text[at++]));
    }
  }
  return source;
}

[[noreturn]] void ThrowParseError(std::string reason, int line, std::string source) {
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  std::string message = reason + "\r\nLine: " + std::to_string(line) + "\r\n" + source;
  throw EDOMParseError(std::move(message), std::move(reason), line, std::move(source));
}

// Keeps the first error (not warning) that the parser reports. A namespace name that
// is not a valid URI is reported as a namespace error, but XML does not make it one:
// it is let through.
struct FirstError {
  bool recorded = false;
  bool namespace_error = false;
  std::string reason;
  int line = 0;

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

bool IsBlank(const xmlChar* text) {
  if (text == nullptr) return true;
  for (; *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  return true;
}

// Brings a freshly parsed tree into the form the readers rely on, in one pass over the
// elements (an explicit walk: no recursion, whatever the depth):
// - every reference to an internal entity is replaced by a copy of the entity's
//   content, in element content and in attribute values, within a size allowance;
//   references to external or undeclared entities fail the parse, so nothing outside
//   the document is ever read;
// - adjacent text nodes are merged into one;
// - text nodes made only of white space are dropped from element content.
class TreeTidier {
 public:
  TreeTidier(xmlDoc* doc, std::string_view bytes)
      : doc_(doc),
        bytes_(bytes),
        allowance_(kEntityAllowance + kEntityAmplification * bytes.size()) {}

  void Run() {
    xmlNode* root = xmlDocGetRootElement(doc_);
    if (root == nullptr) return;
    xmlNode* node = root;
    int depth = 1;
    while (true) {
      for (xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next)
        TidyList(attr->children, attr->last, reinterpret_cast<xmlNode*>(attr), node, false);
      TidyList(node->children, node->last, node, node, true);
      if (xmlNode* first = FirstElementChild(node)) {
        if (++depth > kMaxDepth)
          Fail("Excessive depth in document: " + std::to_string(kMaxDepth - 1) +
                   " levels below the document element after entity expansion",
               first, first);
        node = first;
        continue;
      }
      while (node != root && NextElementSibling(node) == nullptr) {
        node = node->parent;
        --depth;
      }
      if (node == root) return;
      node = NextElementSibling(node);
    }
  }

 private:
  // Tidies the child list [first, last] of `parent` (an element or an attribute);
  // `element` is the element it belongs to, for line numbers.
  void TidyList(xmlNode*& first, xmlNode*& last, xmlNode* parent, const xmlNode* element,
                bool drop_blank) {
    for (xmlNode* node = first; node != nullptr;)
      node = node->type == XML_ENTITY_REF_NODE ? Expand(first, last, parent, node, element)
                                               : node->next;  // a copy is scanned in turn
    for (xmlNode* node = first; node != nullptr;) {
      xmlNode* next = node->next;
      if (node->type == XML_TEXT_NODE) {
        MergeFollowingText(first, last, node);
        next = node->next;
        if (drop_blank && IsBlank(node->content)) Remove(first, last, node);
      }
      node = next;
    }
  }

  // Replaces the entity reference `ref` by a copy of the entity's content; returns the
  // first node of the copy, or the node that followed `ref` when the content is empty.
  xmlNode* Expand(xmlNode*& first, xmlNode*& last, xmlNode* parent, xmlNode* ref,
                  const xmlNode* element) {
    const char* name = reinterpret_cast<const char*>(ref->name);
    xmlEntity* entity = xmlGetDocEntity(doc_, ref->name);
    if (entity == nullptr) Fail(std::string("Entity '") + name + "' not defined", ref, element);
    if (entity->etype != XML_INTERNAL_GENERAL_ENTITY &&
        entity->etype != XML_INTERNAL_PREDEFINED_ENTITY)
      Fail(std::string("Entity '") + name + "' is external and is not read", ref, element);
    size_t cost = 1 + (entity->content ? static_cast<size_t>(xmlStrlen(entity->content)) : 0);
    if (cost > allowance_)
      Fail(std::string("Expansion of entity '") + name + "' exceeds the size allowed", ref,
           element);
    allowance_ -= cost;

    xmlNode* copy = nullptr;
    if (entity->children != nullptr)
      copy = xmlDocCopyNodeList(doc_, entity->children);
    else if (entity->content != nullptr && *entity->content != 0)
      copy = xmlStringGetNodeList(doc_, entity->content);

    xmlNode* prev = ref->prev;
    xmlNode* next = ref->next;
    xmlNode* copy_last = nullptr;
    for (xmlNode* n = copy; n != nullptr; n = n->next) {
      n->parent = parent;
      copy_last = n;
    }
    if (copy != nullptr) {
      copy->prev = prev;
      copy_last->next = next;
    }
    xmlNode* after_prev = copy ? copy : next;
    xmlNode* before_next = copy ? copy_last : prev;
    if (prev)
      prev->next = after_prev;
    else
      first = after_prev;
    if (next)
      next->prev = before_next;
    else
      last = before_next;
    ref->prev = ref->next = ref->parent = nullptr;
    xmlFreeNode(ref);
    return after_prev;
  }

  // Merges the text nodes that directly follow `node` into it.
  void MergeFollowingText(xmlNode*& first, xmlNode*& last, xmlNode* node) {
    if (node->next == nullptr || node->next->type != XML_TEXT_NODE) return;
    std::string text(reinterpret_cast<const char*>(node->content ? node->content : BAD_CAST ""));
    while (node->next != nullptr && node->next->type == XML_TEXT_NODE) {
      xmlNode* next = node->next;
      if (next->content) text += reinterpret_cast<const char*>(next->content);
      Remove(first, last, next);
    }
    xmlNodeSetContentLen(node, BAD_CAST text.data(), static_cast<int>(text.size()));
  }

  static void Remove(xmlNode*& first, xmlNode*& last, xmlNode* node) {
    if (node->prev)
      node->prev->next = node->next;
    else
      first = node->next;
    if (node->next)
      node->next->prev = node->prev;
    else
      last = node->prev;
    node->prev = node->next = node->parent = nullptr;
    xmlFreeNode(node);
  }

  [[noreturn]] void Fail(std::string reason, const xmlNode* ref, const xmlNode* element) {
    long line = xmlGetLineNo(ref);
    if (line <= 0) line = xmlGetLineNo(element);
    if (line <= 0 || line > INT_MAX) line = 1;
    ThrowParseError(std::move(reason), static_cast<int>(line),
                    SourceLine(bytes_, static_cast<int>(line)));
  }

  xmlDoc* doc_;
  std::string_view bytes_;
  size_t allowance_;
};

std::optional<std::string> AttrValue(const xmlAttr* attr) {
  if (attr == nullptr) return std::nullopt;
  // After tidying, an attribute's children are text nodes only.
  if (attr->children != nullptr && attr->children->next == nullptr &&
      attr->children->type == XML_TEXT_NODE)
    return std::string(reinterpret_cast<const char*>(attr->children->content));
  xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
  std::string result = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return result;
}

}  // namespace

DocPtr ParseDocument(std::string_view bytes) {
  // The parser's global state is set up once, before any two threads may parse at once.
  static const bool parser_ready = (xmlInitParser(), true);
  (void)parser_ready;
  if (bytes.size() > static_cast<size_t>(INT_MAX))
    ThrowParseError("Document is too large", 1, SourceLine(bytes, 1));
  std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw Exception("Out of memory while reading XML");
  // The first error is the one reported: after it the parser may go on and report
  // consequences of it.
  FirstError first_error;
  ctxt->_private = &first_error;
  ctxt->sax->serror = &FirstError::Record;
  // No XML_PARSE_NOENT: the parser substitutes no entity and never loads an external
  // one (the tidying pass expands internal entities only). No DTD loading, no network,
  // no XML_PARSE_HUGE: libxml2 keeps its limits on entity loops and amplification and
  // on nesting depth.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  DocPtr doc(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                               nullptr, options));
  // A namespace error (an undeclared prefix, for instance) fails the read as well: the
  // tree is namespace-aware.
  if (doc == nullptr || !ctxt->wellFormed || first_error.namespace_error) {
    doc.reset();
    if (!first_error.recorded) first_error.reason = "Document is not well-formed";
    int line = first_error.line > 0 ? first_error.line : 1;
    ThrowParseError(std::move(first_error.reason), line, SourceLine(bytes, line));
  }
  TreeTidier(doc.get(), bytes).Run();
  return doc;
}

xmlNode* Root(xmlDoc* doc) { return doc ? xmlDocGetRootElement(doc) : nullptr; }

std::string_view LocalName(const xmlNode* node) {
  return node && node->name ? std::string_view(reinterpret_cast<const char*>(node->name))
                            : std::string_view();
}

std::string_view NamespaceUri(const xmlNode* node) {
  if (node && node->ns && node->ns->href)
    return std::string_view(reinterpret_cast<const char*>(node->ns->href));
  return {};
}

std::string_view Content(const xmlNode* node) {
  if (node == nullptr || node->content == nullptr) return {};
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return std::string_view(reinterpret_cast<const char*>(node->content));
    default:
      return {};
  }
}

bool IsElement(const xmlNode* node) { return node && node->type == XML_ELEMENT_NODE; }

xmlNode* FirstElementChild(const xmlNode* node) {
  if (!node) return nullptr;
  for (xmlNode* child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return child;
  return nullptr;
}

xmlNode* NextElementSibling(const xmlNode* node) {
  if (!node) return nullptr;
  for (xmlNode* next = node->next; next; next = next->next)
    if (next->type == XML_ELEMENT_NODE) return next;
  return nullptr;
}

std::optional<std::string> Attribute(const xmlNode* node, const char* name) {
  if (!IsElement(node)) return std::nullopt;
  for (const xmlAttr* attr = node->properties; attr; attr = attr->next)
    if (attr->ns == nullptr && xmlStrEqual(attr->name, BAD_CAST name)) return AttrValue(attr);
  return std::nullopt;
}

std::optional<std::string> AttributeNs(const xmlNode* node, const char* namespace_uri,
                                       const char* name) {
  if (!IsElement(node)) return std::nullopt;
  for (const xmlAttr* attr = node->properties; attr; attr = attr->next)
    if (attr->ns != nullptr && xmlStrEqual(attr->ns->href, BAD_CAST namespace_uri) &&
        xmlStrEqual(attr->name, BAD_CAST name))
      return AttrValue(attr);
  return std::nullopt;
}

std::string XmlText(const xmlNode* node) {
  if (!node) return {};
  xmlBuffer* buffer = xmlBufferCreate();
  if (!buffer) throw Exception("Out of memory while writing XML");
  xmlNodeDump(buffer, node->doc, const_cast<xmlNode*>(node), 0, 0);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

std::string ChildrenXmlText(const xmlNode* node) {
  std::string text;
  if (!node) return text;
  for (const xmlNode* child = node->children; child; child = child->next) text += XmlText(child);
  return text;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace consulta::xml
