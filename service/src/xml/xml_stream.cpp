#include "xml/xml_stream.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>

#include "xml/xml_limits.h"

namespace consulta::xml {
namespace {

std::string_view Text(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

struct CtxtDeleter {
  void operator()(xmlParserCtxt* ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};
using Context = std::unique_ptr<xmlParserCtxt, CtxtDeleter>;

// The names a kept context's dictionary may hold, in bytes: those of a few replies.
constexpr std::size_t kKeptNameBytes = 16 * 1024;

// A parser context of this thread, kept from a pass that read its whole document for
// the next pass: making and freeing one costs as much as the pass over a short reply.
// The parser resets it before each document (every option is set again, the entity
// counters start at zero); it holds no byte of a document read, only the dictionary of
// the names the parser met, kept within kKeptNameBytes.
thread_local Context kept_context;

Context TakeContext() {
  if (kept_context) return std::move(kept_context);
  return Context(xmlNewParserCtxt());
}

// Keeps `ctxt` for the next pass when its pass read the whole document: the parser's
// stacks (elements, namespaces) are then empty, and nothing of the document can reach
// the next one. A pass that ended early frees its context.
void KeepContext(Context ctxt, bool read_whole) {
  if (!read_whole || ctxt->nameNr != 0 || ctxt->nsNr != 0) return;
  xmlCtxtReset(ctxt.get());  // frees the document's input
  if (ctxt->dict != nullptr && xmlDictGetUsage(ctxt->dict) > kKeptNameBytes) return;
  kept_context = std::move(ctxt);
}

// One pass: the handler, the node budget and whether the pass still goes on. The
// parser's callbacks find it through the context's private pointer.
class Pass {
 public:
  Pass(xmlParserCtxt* ctxt, StreamHandler& handler, NodeBudget nodes)
      : ctxt_(ctxt), handler_(handler), nodes_(nodes) {}

  bool going() const { return going_; }

  static xmlSAXHandler Callbacks() {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &StartElement;
    sax.endElementNs = &EndElement;
    sax.characters = &Characters;
    sax.ignorableWhitespace = &Characters;
    // What a plain document never holds ends the pass.
    sax.internalSubset = &Subset;
    sax.externalSubset = &Subset;
    sax.reference = &Named;
    sax.cdataBlock = &Cdata;
    sax.comment = &Named;
    sax.processingInstruction = &Instruction;
    sax.serror = &Error;
    return sax;
  }

 private:
  static Pass& Of(void* ctx) {
    return *static_cast<Pass*>(static_cast<xmlParserCtxt*>(ctx)->_private);
  }

  // Ends the pass: the parser stops at once and reports nothing more.
  void Stop() {
    if (!going_) return;
    going_ = false;
    xmlStopParser(ctxt_);
  }

  // Hands an event to the handler; nothing it throws may cross the parser's frames, so
  // a throw ends the pass too (the tree reader then meets the same cause).
  template <typename Call>
  void Hand(Call call) {
    bool go_on = false;
    try {
      go_on = call();
    } catch (...) {
    }
    if (!go_on) Stop();
  }

  static void StartElement(void* ctx, const xmlChar* localname, const xmlChar* /*prefix*/,
                           const xmlChar* uri, int nb_namespaces, const xmlChar** /*namespaces*/,
                           int nb_attributes, int /*nb_defaulted*/, const xmlChar** attributes) {
    Pass& pass = Of(ctx);
    if (!pass.going_) return;
    if (!pass.nodes_.Take(ElementNodes(nb_namespaces, nb_attributes))) return pass.Stop();
    const StreamAttributes view(reinterpret_cast<const void* const*>(attributes),
                                static_cast<std::size_t>(nb_attributes > 0 ? nb_attributes : 0));
    pass.Hand([&] { return pass.handler_.StartElement(Text(localname), Text(uri), view); });
  }

  static void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Pass& pass = Of(ctx);
    if (pass.going_) pass.Hand([&] { return pass.handler_.EndElement(); });
  }

  static void Characters(void* ctx, const xmlChar* text, int length) {
    Pass& pass = Of(ctx);
    if (!pass.going_) return;
    if (!pass.nodes_.Take(1)) return pass.Stop();
    const std::string_view piece(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(length));
    pass.Hand([&] { return pass.handler_.Text(piece); });
  }

  static void Cdata(void* ctx, const xmlChar*, int) { Of(ctx).Stop(); }
  static void Named(void* ctx, const xmlChar*) { Of(ctx).Stop(); }
  static void Instruction(void* ctx, const xmlChar*, const xmlChar*) { Of(ctx).Stop(); }
  static void Subset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { Of(ctx).Stop(); }

  // Any error or warning, of whatever kind, leaves the document to the tree reader.
  static void Error(void* ctx, xmlError*) {
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    if (ctxt != nullptr && ctxt->_private != nullptr) Of(ctx).Stop();
  }

  xmlParserCtxt* ctxt_;
  StreamHandler& handler_;
  NodeBudget nodes_;
  bool going_ = true;
};

}  // namespace

std::string_view StreamAttributes::LocalName(std::size_t i) const {
  return Text(static_cast<const xmlChar*>(entries_[5 * i]));
}

std::string_view StreamAttributes::NamespaceUri(std::size_t i) const {
  return Text(static_cast<const xmlChar*>(entries_[5 * i + 2]));
}

bool StreamPlainDocument(std::string_view bytes, StreamHandler& handler) {
  PrepareParser();
  if (bytes.size() > static_cast<size_t>(INT_MAX) || ScanAttributes(bytes)) return false;
  Context ctxt = TakeContext();
  if (!ctxt) return false;
  *ctxt->sax = Pass::Callbacks();
  Pass pass(ctxt.get(), handler, NodeBudget::ForDocument(bytes.size()));
  ctxt->_private = &pass;
  // The options of ParseDocument, so that the parser reports the same events.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                  nullptr, options);
  if (doc != nullptr) xmlFreeDoc(doc);  // the callbacks build none; kept safe all the same
  const bool read = pass.going() && ctxt->wellFormed && doc == nullptr;
  ctxt->_private = nullptr;
  KeepContext(std::move(ctxt), read);
  return read;
}

}  // namespace consulta::xml
