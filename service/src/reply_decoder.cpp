#include "consulta/reply_decoder.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "consulta/errors.h"
#include "consulta/lexical.h"
#include "consulta/multipart.h"
#include "xml_reader.h"

namespace consulta {
namespace {

constexpr char kSoapEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

// The result element names of the contract's operations: none are registered, so the
// default list applies.
constexpr std::string_view kResultNames = "Result;Return";

// Splits a list of names at any of ';', ',', '/' and ':'.
std::vector<std::string_view> SplitNames(std::string_view list) {
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(";,/:", start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The fields of cServico in declaration order; Codigo (index 0) is the integer.
constexpr size_t kServicoFieldCount = 12;
constexpr std::array<std::string_view, kServicoFieldCount> kServicoFieldNames = {
    "Codigo",
    "Valor",
    "PrazoEntrega",
    "ValorMaoPropria",
    "ValorAvisoRecebimento",
    "ValorValorDeclarado",
    "EntregaDomiciliar",
    "EntregaSabado",
    "Erro",
    "MsgErro",
    "ValorSemAdicionais",
    "obsFim"};
constexpr std::array<std::string cServico::*, kServicoFieldCount> kServicoTextFields = {
    nullptr,
    &cServico::Valor,
    &cServico::PrazoEntrega,
    &cServico::ValorMaoPropria,
    &cServico::ValorAvisoRecebimento,
    &cServico::ValorValorDeclarado,
    &cServico::EntregaDomiciliar,
    &cServico::EntregaSabado,
    &cServico::Erro,
    &cServico::MsgErro,
    &cServico::ValorSemAdicionais,
    &cServico::obsFim};

// What the records of one reply may take in all (their text and the records
// themselves): a fixed allowance plus a multiple of the envelope's size. References
// let many items share one element, and each item gets a copy of its text; without a
// bound a small reply could ask for gigabytes.
constexpr size_t kRecordAllowance = size_t{4} << 20;
constexpr size_t kRecordAmplification = 16;

size_t RecordSize(const cServico& record) {
  size_t size = sizeof record;
  for (size_t i = 1; i < kServicoFieldCount; ++i) size += (record.*kServicoTextFields[i]).size();
  return size;
}

int ServicoFieldIndex(std::string_view name) {
  for (size_t i = 0; i < kServicoFieldCount; ++i)
    if (kServicoFieldNames[i] == name) return static_cast<int>(i);
  return -1;
}

bool IsCharacterData(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// Fault text rule: no child gives empty text, one text or CDATA child gives its text,
// anything else fails.
std::string FaultText(const xmlNode* element) {
  if (element == nullptr || element->children == nullptr) return {};
  const xmlNode* child = element->children;
  if (child->next == nullptr && IsCharacterData(child)) return std::string(xml::Content(child));
  throw EXMLDocError("Element does not contain a single text node");
}

}  // namespace

// The reading of one reply's envelope: header blocks, body, fault, result record.
class ReplyReading {
 public:
  ReplyReading(ReplyDecoder& decoder, const xmlNode* envelope, size_t envelope_size)
      : references_(decoder.references_),
        envelope_(envelope),
        result_names_(SplitNames(kResultNames)),
        allowance_(kRecordAllowance + kRecordAmplification * envelope_size) {}

  std::unique_ptr<cResultado> Run() {
    bool header_seen = false;
    bool body_seen = false;
    std::unique_ptr<cResultado> result;
    for (const xmlNode* child = xml::FirstElementChild(envelope_); child != nullptr;
         child = xml::NextElementSibling(child)) {
      std::string_view name = xml::LocalName(child);
      if (name == "Header") {
        if (header_seen) throw ESOAPDomConvertError("Invalid SOAP response");
        header_seen = true;
        ReadHeaderBlock(child);
      } else if (name == "Body") {
        if (body_seen) throw ESOAPDomConvertError("Invalid SOAP response");
        body_seen = true;
        result = ReadBody(child);
      }
    }
    return result;
  }

 private:
  // Elements whose reading is under way (with the href chains that led to them); an
  // element reached again while it is on this stack is a reference loop.
  class ActiveScope {
   public:
    explicit ActiveScope(ReplyReading& reading) : active_(reading.active_), mark_(active_.size()) {}
    ~ActiveScope() { active_.resize(mark_); }
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;
    // The elements entered since this scope began: the element and its href chain.
    std::span<const xmlNode* const> Chain() const {
      return std::span<const xmlNode* const>(active_).subspan(mark_);
    }

   private:
    std::vector<const xmlNode*>& active_;
    size_t mark_;
  };

  void ReadHeaderBlock(const xmlNode* header) {
    search_root_ = envelope_;
    for (const xmlNode* entry = xml::FirstElementChild(header); entry != nullptr;
         entry = xml::NextElementSibling(entry)) {
      ActiveScope scope(*this);
      const xmlNode* target = Enter(entry);
      // No header kinds are registered, so every entry is unhandled.
      auto must_understand = xml::AttributeNs(target, kSoapEnvelopeNamespace, "mustUnderstand");
      if (must_understand &&
          (*must_understand == "1" || xml::EqualsIgnoreAsciiCase(*must_understand, "true")))
        throw ERemotableException(
            "Soap header " + std::string(xml::LocalName(target)) +
                " with attribute 'mustUnderstand' set to true was not handled",
            "MustUnderstand");
    }
  }

  std::unique_ptr<cResultado> ReadBody(const xmlNode* body) {
    // The reference map lives only while the body is read, whatever the outcome.
    struct ClearReferences {
      std::unordered_map<std::string, const cServico*>& map;
      ~ClearReferences() { map.clear(); }
    } clear{references_};
    const xmlNode* response = xml::FirstElementChild(body);
    if (response == nullptr) return nullptr;
    if (xml::LocalName(response) == "Fault") ThrowFault(response);
    search_root_ = response;
    const xmlNode* result = ResultElement(response);
    if (result == nullptr) return nullptr;
    return ReadResultado(result);
  }

  [[noreturn]] void ThrowFault(const xmlNode* fault) {
    const xmlNode* code = nullptr;
    const xmlNode* string = nullptr;
    const xmlNode* actor = nullptr;
    const xmlNode* detail = nullptr;
    for (const xmlNode* child = xml::FirstElementChild(fault); child != nullptr;
         child = xml::NextElementSibling(child)) {
      std::string_view name = xml::LocalName(child);
      if (xml::EqualsIgnoreAsciiCase(name, "faultcode"))
        code = child;
      else if (xml::EqualsIgnoreAsciiCase(name, "faultstring"))
        string = child;
      else if (xml::EqualsIgnoreAsciiCase(name, "faultactor"))
        actor = child;
      else if (xml::EqualsIgnoreAsciiCase(name, "detail"))
        detail = child;
    }
    std::string message = FaultText(string);
    std::string fault_code = FaultText(code);
    std::string fault_actor = FaultText(actor);
    throw ERemotableException(std::move(message), std::move(fault_code), std::move(fault_actor),
                              detail ? xml::XmlText(detail) : std::string());
  }

  // The only element child, or else the first one named like a result name (any case).
  const xmlNode* ResultElement(const xmlNode* response) const {
    const xmlNode* first = xml::FirstElementChild(response);
    if (first != nullptr && xml::NextElementSibling(first) == nullptr) return first;
    for (const xmlNode* child = first; child != nullptr; child = xml::NextElementSibling(child))
      for (std::string_view name : result_names_)
        if (xml::EqualsIgnoreAsciiCase(xml::LocalName(child), name)) return child;
    return nullptr;
  }

  std::unique_ptr<cResultado> ReadResultado(const xmlNode* element) {
    ActiveScope scope(*this);
    const xmlNode* target = Enter(element);
    auto result = std::make_unique<cResultado>();
    for (const xmlNode* child = xml::FirstElementChild(target); child != nullptr;
         child = xml::NextElementSibling(child)) {
      if (xml::LocalName(child) == "Servicos") {
        ReadServicos(child, result->Servicos);
        break;
      }
    }
    return result;
  }

  void ReadServicos(const xmlNode* element, ArrayOfCServico& servicos) {
    ActiveScope scope(*this);
    const xmlNode* target = Enter(element);
    for (const xmlNode* item = xml::FirstElementChild(target); item != nullptr;
         item = xml::NextElementSibling(item))
      servicos.push_back(ReadServico(item));
  }

  std::unique_ptr<cServico> ReadServico(const xmlNode* element) {
    ActiveScope scope(*this);
    const xmlNode* target = Enter(element);
    std::unique_ptr<cServico> record = ReusedRecord(scope.Chain());
    if (record) {
      Charge(RecordSize(*record));
    } else {
      Charge(sizeof(cServico));
      record = std::make_unique<cServico>();
      std::array<const xmlNode*, kServicoFieldCount> taken{};
      for (const xmlNode* child = xml::FirstElementChild(target); child != nullptr;
           child = xml::NextElementSibling(child)) {
        int index = ServicoFieldIndex(xml::LocalName(child));
        if (index >= 0 && taken[index] == nullptr) taken[index] = child;
      }
      if (taken[0] != nullptr) record->Codigo = ReadInt32(ReadValue(taken[0]));
      for (size_t i = 1; i < kServicoFieldCount; ++i)
        if (taken[i] != nullptr) (*record).*kServicoTextFields[i] = ReadValue(taken[i]);
    }
    for (const xmlNode* node : scope.Chain())
      if (auto id = xml::Attribute(node, "id"); id && !id->empty())
        references_.emplace(std::move(*id), record.get());
    return record;
  }

  // A copy of the record already built under an id that the element or its href chain
  // carries or refers to, or null. A reference counts even when its target element is
  // out of the search's reach: the record built under that id is enough.
  std::unique_ptr<cServico> ReusedRecord(std::span<const xmlNode* const> chain) const {
    if (references_.empty()) return nullptr;
    const auto built = [&](std::string_view id) -> const cServico* {
      if (id.empty()) return nullptr;
      const auto found = references_.find(std::string(id));
      return found == references_.end() ? nullptr : found->second;
    };
    for (const xmlNode* node : chain) {
      if (auto id = xml::Attribute(node, "id"))
        if (const cServico* record = built(*id)) return std::make_unique<cServico>(*record);
      if (auto href = xml::Attribute(node, "href"); href && href->starts_with('#'))
        if (const cServico* record = built(std::string_view(*href).substr(1)))
          return std::make_unique<cServico>(*record);
    }
    return nullptr;
  }

  // Counts `size` bytes of records against the reply's allowance.
  void Charge(size_t size) {
    if (size > allowance_) throw ESOAPDomConvertError("Reply records exceed the size allowed");
    allowance_ -= size;
  }

  // Value rule (charged to the allowance), see ReadValueText.
  std::string ReadValue(const xmlNode* element) {
    std::string value = ReadValueText(element);
    Charge(value.size());
    return value;
  }

  // Value rule, with the CDATA mend: one text child gives its text; children that are
  // all character data (text and CDATA sections) give their text concatenated; other
  // content gives the XML text of all children.
  std::string ReadValueText(const xmlNode* element) {
    ActiveScope scope(*this);
    const xmlNode* target = Enter(element);
    const xmlNode* first = target->children;
    if (first == nullptr) return {};
    if (first->next == nullptr && first->type == XML_TEXT_NODE)
      return std::string(xml::Content(first));
    bool character_data = true;
    for (const xmlNode* child = first; child != nullptr && character_data; child = child->next)
      character_data = IsCharacterData(child);
    if (!character_data) return xml::ChildrenXmlText(target);
    std::string text;
    for (const xmlNode* child = first; child != nullptr; child = child->next)
      text += xml::Content(child);
    return text;
  }

  // Enters `element` and the chain of elements its href leads to; returns the element
  // to read (the last of the chain). The caller's ActiveScope leaves them again.
  const xmlNode* Enter(const xmlNode* element) {
    const xmlNode* current = element;
    const std::string* via = nullptr;
    std::string href;
    while (true) {
      if (std::find(active_.begin(), active_.end(), current) != active_.end())
        ThrowLoop(current, via);
      active_.push_back(current);
      auto value = xml::Attribute(current, "href");
      if (!value || value->empty()) return current;
      const xmlNode* target =
          (*value)[0] == '#' ? FindById(std::string_view(*value).substr(1)) : nullptr;
      if (target == nullptr) return current;  // no target: the element itself is read
      href = std::move(*value);
      via = &href;
      current = target;
    }
  }

  [[noreturn]] static void ThrowLoop(const xmlNode* element, const std::string* via) {
    if (via != nullptr)
      throw ESOAPDomConvertError("Circular reference: href \"" + *via +
                                 "\" leads back to an element that is already being read");
    throw ESOAPDomConvertError("Circular reference: element " +
                               std::string(xml::LocalName(element)) +
                               " is reached again while it is being read");
  }

  // The first element with that id among the children of the search root, then among
  // the children of its parent, and so on up to the document.
  const xmlNode* FindById(std::string_view id) {
    std::string key(id);
    for (const xmlNode* scope = search_root_; scope != nullptr; scope = scope->parent) {
      auto& index = IdIndex(scope);
      if (auto found = index.find(key); found != index.end()) return found->second;
      if (scope->type == XML_DOCUMENT_NODE) break;
    }
    return nullptr;
  }

  const std::unordered_map<std::string, const xmlNode*>& IdIndex(const xmlNode* scope) {
    auto [entry, inserted] = id_indexes_.try_emplace(scope);
    if (inserted)
      for (const xmlNode* child = scope->children; child != nullptr; child = child->next)
        if (auto id = xml::Attribute(child, "id"); id && !id->empty())
          entry->second.emplace(std::move(*id), child);  // the first one counts
    return entry->second;
  }

  std::unordered_map<std::string, const cServico*>& references_;
  const xmlNode* envelope_;
  std::vector<std::string_view> result_names_;
  size_t allowance_;
  const xmlNode* search_root_ = nullptr;
  std::vector<const xmlNode*> active_;
  std::unordered_map<const xmlNode*, std::unordered_map<std::string, const xmlNode*>> id_indexes_;
};

std::unique_ptr<cResultado> ReplyDecoder::DecodeReply(std::string_view body,
                                                      std::string_view boundary,
                                                      const OperationDesc& operation) {
  // Every operation of the contract returns a cResultado; only the body is read.
  (void)operation;
  references_.clear();
  MultipartMessage multipart;
  std::string_view envelope_text = body;
  if (!boundary.empty()) {
    multipart = SplitMultipart(body, boundary);  // attachments are dropped with the call
    envelope_text = multipart.envelope;
  }
  xml::DocPtr doc = xml::ParseDocument(envelope_text);
  const xmlNode* envelope = xml::Root(doc.get());
  if (envelope == nullptr) throw ESOAPDomConvertError("Invalid SOAP Response");
  if (xml::LocalName(envelope) != "Envelope" ||
      xml::NamespaceUri(envelope) != kSoapEnvelopeNamespace)
    throw ESOAPDomConvertError("DocumentElement " + std::string(kSoapEnvelopeNamespace) +
                               ":Envelope expected, " + std::string(xml::NamespaceUri(envelope)) +
                               ":" + std::string(xml::LocalName(envelope)) + " found");
  if (envelope->children == nullptr) throw ESOAPDomConvertError("Invalid SOAP response");
  return ReplyReading(*this, envelope, envelope_text.size()).Run();
}

}  // namespace consulta
