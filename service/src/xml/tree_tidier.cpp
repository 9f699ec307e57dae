#include "xml/tree_tidier.h"

#include <libxml/entities.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

#include "consulta/text.h"
#include "xml/parse_error.h"

namespace consulta::xml {
namespace {

// Replacement text that internal entity references may add to a document: a fixed
// allowance plus a multiple of the document's own size. Billion-laughs style documents
// that libxml2 lets through (it only builds each entity's content once) end here.
constexpr size_t kEntityAllowance = size_t{1} << 20;
constexpr size_t kEntityAmplification = 10;

// Element nesting that the parser accepts (the document element and 256 levels below
// it); content copied from entities must not take the tree deeper.
constexpr int kMaxDepth = 257;

xmlNode* FirstElement(const xmlNode* node) {
  for (xmlNode* child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return child;
  return nullptr;
}

xmlNode* NextElement(const xmlNode* node) {
  for (xmlNode* next = node->next; next; next = next->next)
    if (next->type == XML_ELEMENT_NODE) return next;
  return nullptr;
}

bool IsBlank(const xmlChar* text) {
  return text == nullptr || ascii::IsBlank(reinterpret_cast<const char*>(text));
}

class TreeTidier {
 public:
  TreeTidier(xmlDoc* doc, std::string_view bytes, NodeBudget& nodes)
      : doc_(doc),
        bytes_(bytes),
        allowance_(kEntityAllowance + kEntityAmplification * bytes.size()),
        nodes_(nodes) {}

  void Run() {
    xmlNode* root = xmlDocGetRootElement(doc_);
    if (root == nullptr) return;
    xmlNode* node = root;
    int depth = 1;
    while (true) {
      for (xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next)
        TidyList(attr->children, attr->last, reinterpret_cast<xmlNode*>(attr), node, false);
      for (xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) DecodeAmpersands(ns);
      TidyList(node->children, node->last, node, node, true);
      if (xmlNode* first = FirstElement(node)) {
        if (++depth > kMaxDepth)
          Fail("Excessive depth in document: " + std::to_string(kMaxDepth - 1) +
                   " levels below the document element after entity expansion",
               first, first);
        node = first;
        continue;
      }
      while (node != root && NextElement(node) == nullptr) {
        node = node->parent;
        --depth;
      }
      if (node == root) return;
      node = NextElement(node);
    }
  }

 private:
  // The parser keeps every ampersand of a namespace name as "&#38;" (it does so in all
  // attribute values, and attribute nodes decode it, namespace names do not): the name
  // as written in the document has "&" there.
  static void DecodeAmpersands(xmlNs* ns) {
    const char* href = reinterpret_cast<const char*>(ns->href);
    if (href == nullptr || std::strstr(href, "&#38;") == nullptr) return;
    std::string name;
    for (const char* at = href; *at != '\0';) {
      const bool escaped = std::strncmp(at, "&#38;", 5) == 0;
      name += *at;
      at += escaped ? 5 : 1;
    }
    xmlFree(const_cast<xmlChar*>(ns->href));
    ns->href = xmlStrdup(BAD_CAST name.c_str());
  }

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
    if (!nodes_.Take(entity->children ? CountNodes(entity->children, nodes_.remaining()) : 1))
      Fail(std::string("Expansion of entity '") + name + "' exceeds the nodes allowed", ref,
           element);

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
  NodeBudget& nodes_;
};

}  // namespace

void TidyTree(xmlDoc* doc, std::string_view bytes, NodeBudget& nodes) {
  TreeTidier(doc, bytes, nodes).Run();
}

}  // namespace consulta::xml
