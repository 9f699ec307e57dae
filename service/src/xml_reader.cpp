#include "xml_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cstdio>

#include "consulta/errors.h"

namespace consulta::xml {
namespace {

struct CtxtDeleter {
  void operator()(xmlParserCtxt* ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};

// The first 40 characters (UTF-8 code points) of line `line` (1-based) of the input.
std::string SourceLine(std::string_view bytes, int line) {
  size_t pos = 0;
  for (int i = 1; i < line && pos != std::string_view::npos; ++i) {
    pos = bytes.find('\n', pos);
    if (pos != std::string_view::npos) ++pos;
  }
  if (pos == std::string_view::npos || pos > bytes.size()) return {};
  auto end = bytes.find('\n', pos);
  std::string_view text = bytes.substr(pos, end == std::string_view::npos ? end : end - pos);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  size_t cut = 0;
  int chars = 0;
  while (cut < text.size() && chars < 40) {
    ++cut;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    ++chars;
  }
  return std::string(text.substr(0, cut));
}

[[noreturn]] void ThrowParseError(std::string reason, int line, std::string_view bytes) {
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  std::string source = SourceLine(bytes, line);
  std::string message = reason + "\r\nLine: " + std::to_string(line) + "\r\n" + source;
  throw EDOMParseError(std::move(message), std::move(reason), line, std::move(source));
}

bool IsBlank(const xmlChar* text) {
  if (text == nullptr) return true;
  for (; *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  return true;
}

// Removes blank text nodes with a simple explicit traversal (children first).
void DropBlankTextNodes(xmlNode* root) {
  if (root == nullptr) return;
  xmlNode* node = root;
  while (true) {
    // Clean the direct children of `node`.
    for (xmlNode* child = node->children; child != nullptr;) {
      xmlNode* next = child->next;
      if (child->type == XML_TEXT_NODE && IsBlank(child->content)) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
      }
      child = next;
    }
    // Move to the next element in document order.
    if (xmlNode* first = FirstElementChild(node)) {
      node = first;
      continue;
    }
    while (node != root && NextElementSibling(node) == nullptr) node = node->parent;
    if (node == root) return;
    node = NextElementSibling(node);
  }
}

}  // namespace

DocPtr ParseDocument(std::string_view bytes) {
  std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw Exception("Out of memory while reading XML");
  // No XML_PARSE_NOENT (entities are not substituted at parse time, so no external
  // entity is ever loaded), no DTD loading, no network, no XML_PARSE_HUGE (keeps
  // libxml2's limits on entity amplification and nesting depth).
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()),
                                  nullptr, nullptr, options);
  if (doc == nullptr || !ctxt->wellFormed) {
    if (doc != nullptr) xmlFreeDoc(doc);
    const xmlError* error = xmlCtxtGetLastError(ctxt.get());
    std::string reason = error && error->message ? error->message : "Document is empty";
    int line = error ? error->line : 1;
    ThrowParseError(std::move(reason), line > 0 ? line : 1, bytes);
  }
  DocPtr result(doc);
  DropBlankTextNodes(xmlDocGetRootElement(doc));
  return result;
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

namespace {
std::optional<std::string> PropValue(xmlAttr* attr) {
  if (attr == nullptr) return std::nullopt;
  xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
  std::string result = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return result;
}
}  // namespace

std::optional<std::string> Attribute(const xmlNode* node, const char* name) {
  if (!IsElement(node)) return std::nullopt;
  return PropValue(xmlHasNsProp(const_cast<xmlNode*>(node), BAD_CAST name, nullptr));
}

std::optional<std::string> AttributeNs(const xmlNode* node, const char* namespace_uri,
                                       const char* name) {
  if (!IsElement(node)) return std::nullopt;
  return PropValue(xmlHasNsProp(const_cast<xmlNode*>(node), BAD_CAST name, BAD_CAST namespace_uri));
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
