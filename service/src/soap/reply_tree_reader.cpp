#include "soap/reply_tree_reader.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "consulta/errors.h"
#include "consulta/lexical.h"
#include "consulta/text.h"
#include "echoed_value.h"
#include "soap/reply_records.h"
#include "soap/request_builder.h"
#include "xml/xml_reader.h"

namespace consulta {
namespace {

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

// Fault text rule: no child gives empty text, one text or CDATA child gives its text,
// anything else fails.
std::string FaultText(xml::Node element) {
  const xml::Node child = element.FirstChild();
  if (!child) return {};
  if (!child.NextSibling() && child.IsCharacterData()) return std::string(child.Content());
  throw EXMLDocError("Element does not contain a single text node");
}

// The reading of one reply's envelope: header blocks, body, fault, result record.
class ReplyReading {
 public:
  ReplyReading(xml::Node envelope, size_t envelope_size)
      : envelope_(envelope), result_names_(SplitNames(kResultNames)), allowance_(envelope_size) {}

  std::unique_ptr<cResultado> Run() {
    bool header_seen = false;
    bool body_seen = false;
    std::unique_ptr<cResultado> result;
    for (xml::Node child = envelope_.FirstElementChild(); child;
         child = child.NextElementSibling()) {
      std::string_view name = child.LocalName();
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
    std::span<const xml::Node> Chain() const {
      return std::span<const xml::Node>(active_).subspan(mark_);
    }

   private:
    std::vector<xml::Node>& active_;
    size_t mark_;
  };

  void ReadHeaderBlock(xml::Node header) {
    search_root_ = envelope_;
    for (xml::Node entry = header.FirstElementChild(); entry; entry = entry.NextElementSibling()) {
      ActiveScope scope(*this);
      const xml::Node target = Enter(entry);
      // No header kinds are registered, so every entry is unhandled.
      auto must_understand = target.AttributeNs(kSoapEnvelopeNamespace, "mustUnderstand");
      if (must_understand &&
          (*must_understand == "1" || ascii::EqualsIgnoreCase(*must_understand, "true")))
        throw ERemotableException(
            "Soap header " + Echoed(target.LocalName()) +
                " with attribute 'mustUnderstand' set to true was not handled",
            "MustUnderstand");
    }
  }

  std::unique_ptr<cResultado> ReadBody(xml::Node body) {
    // The reference map lives only while the body is read, whatever the outcome.
    struct ClearReferences {
      std::unordered_map<std::string, const cServico*>& map;
      ~ClearReferences() { map.clear(); }
    } clear{references_};
    const xml::Node response = body.FirstElementChild();
    if (!response) return nullptr;
    if (response.LocalName() == "Fault") ThrowFault(response);
    search_root_ = response;
    const xml::Node result = ResultElement(response);
    if (!result) return nullptr;
    return ReadResultado(result);
  }

  [[noreturn]] void ThrowFault(xml::Node fault) {
    xml::Node code;
    xml::Node string;
    xml::Node actor;
    xml::Node detail;
    for (xml::Node child = fault.FirstElementChild(); child; child = child.NextElementSibling()) {
      std::string_view name = child.LocalName();
      if (ascii::EqualsIgnoreCase(name, "faultcode"))
        code = child;
      else if (ascii::EqualsIgnoreCase(name, "faultstring"))
        string = child;
      else if (ascii::EqualsIgnoreCase(name, "faultactor"))
        actor = child;
      else if (ascii::EqualsIgnoreCase(name, "detail"))
        detail = child;
    }
    std::string message = Echoed(FaultText(string));
    std::string fault_code = FaultText(code);
    std::string fault_actor = FaultText(actor);
    throw ERemotableException(std::move(message), std::move(fault_code), std::move(fault_actor),
                              detail ? detail.XmlText() : std::string());
  }

  // The only element child, or else the first one named like a result name (any case).
  xml::Node ResultElement(xml::Node response) const {
    const xml::Node first = response.FirstElementChild();
    if (first && !first.NextElementSibling()) return first;
    for (xml::Node child = first; child; child = child.NextElementSibling())
      for (std::string_view name : result_names_)
        if (ascii::EqualsIgnoreCase(child.LocalName(), name)) return child;
    return {};
  }

  std::unique_ptr<cResultado> ReadResultado(xml::Node element) {
    ActiveScope scope(*this);
    const xml::Node target = Enter(element);
    auto result = std::make_unique<cResultado>();
    for (xml::Node child = target.FirstElementChild(); child; child = child.NextElementSibling()) {
      if (child.LocalName() == "Servicos") {
        ReadServicos(child, result->Servicos);
        break;
      }
    }
    return result;
  }

  void ReadServicos(xml::Node element, ArrayOfCServico& servicos) {
    ActiveScope scope(*this);
    const xml::Node target = Enter(element);
    for (xml::Node item = target.FirstElementChild(); item; item = item.NextElementSibling())
      servicos.push_back(ReadServico(item));
  }

  std::unique_ptr<cServico> ReadServico(xml::Node element) {
    ActiveScope scope(*this);
    const xml::Node target = Enter(element);
    std::unique_ptr<cServico> record = ReusedRecord(scope.Chain());
    if (record) {
      allowance_.Charge(reply::RecordSize(*record));
    } else {
      allowance_.Charge(sizeof(cServico));
      record = std::make_unique<cServico>();
      std::array<xml::Node, reply::kServicoFieldCount> taken{};
      for (xml::Node child = target.FirstElementChild(); child;
           child = child.NextElementSibling()) {
        int index = reply::ServicoFieldIndex(child.LocalName());
        if (index >= 0 && !taken[index]) taken[index] = child;
      }
      if (taken[0]) record->Codigo = ReadInt32(ReadValue(taken[0]));
      for (size_t i = 1; i < reply::kServicoFieldCount; ++i)
        if (taken[i]) (*record).*kServicoTextFields[i - 1].member = ReadValue(taken[i]);
    }
    for (const xml::Node node : scope.Chain())
      if (auto id = node.Attribute("id"); id && !id->empty())
        references_.emplace(std::move(*id), record.get());
    return record;
  }

  // A copy of the record already built under an id that the element or its href chain
  // carries or refers to, or null. A reference counts even when its target element is
  // out of the search's reach: the record built under that id is enough.
  std::unique_ptr<cServico> ReusedRecord(std::span<const xml::Node> chain) const {
    if (references_.empty()) return nullptr;
    const auto built = [&](std::string_view id) -> const cServico* {
      if (id.empty()) return nullptr;
      const auto found = references_.find(std::string(id));
      return found == references_.end() ? nullptr : found->second;
    };
    for (const xml::Node node : chain) {
      if (auto id = node.Attribute("id"))
        if (const cServico* record = built(*id)) return std::make_unique<cServico>(*record);
      if (auto href = node.Attribute("href"); href && href->starts_with('#'))
        if (const cServico* record = built(std::string_view(*href).substr(1)))
          return std::make_unique<cServico>(*record);
    }
    return nullptr;
  }

  // Value rule (charged to the allowance), see ReadValueText.
  std::string ReadValue(xml::Node element) {
    std::string value = ReadValueText(element);
    allowance_.Charge(value.size());
    return value;
  }

  // Value rule, with the CDATA mend: one text child gives its text; children that are
  // all character data (text and CDATA sections) give their text concatenated; other
  // content gives the XML text of all children.
  std::string ReadValueText(xml::Node element) {
    ActiveScope scope(*this);
    const xml::Node target = Enter(element);
    const xml::Node first = target.FirstChild();
    if (!first) return {};
    if (!first.NextSibling() && first.Kind() == xml::NodeKind::Text)
      return std::string(first.Content());
    bool character_data = true;
    for (xml::Node child = first; child && character_data; child = child.NextSibling())
      character_data = child.IsCharacterData();
    if (!character_data) return target.ChildrenXmlText();
    std::string text;
    for (xml::Node child = first; child; child = child.NextSibling()) text += child.Content();
    return text;
  }

  // Enters `element` and the chain of elements its href leads to; returns the element
  // to read (the last of the chain). The caller's ActiveScope leaves them again.
  xml::Node Enter(xml::Node element) {
    xml::Node current = element;
    const std::string* via = nullptr;
    std::string href;
    while (true) {
      if (std::find(active_.begin(), active_.end(), current) != active_.end())
        ThrowLoop(current, via);
      active_.push_back(current);
      auto value = current.Attribute("href");
      if (!value || value->empty()) return current;
      const xml::Node target =
          (*value)[0] == '#' ? FindById(std::string_view(*value).substr(1)) : xml::Node();
      if (!target) return current;  // no target: the element itself is read
      href = std::move(*value);
      via = &href;
      current = target;
    }
  }

  [[noreturn]] static void ThrowLoop(xml::Node element, const std::string* via) {
    if (via != nullptr)
      throw ESOAPDomConvertError("Circular reference: href \"" + Echoed(*via) +
                                 "\" leads back to an element that is already being read");
    throw ESOAPDomConvertError("Circular reference: element " + Echoed(element.LocalName()) +
                               " is reached again while it is being read");
  }

  // The first element with that id among the children of the search root, then among
  // the children of its parent, and so on up to the document.
  xml::Node FindById(std::string_view id) {
    std::string key(id);
    for (xml::Node scope = search_root_; scope; scope = scope.Parent()) {
      auto& index = IdIndex(scope);
      if (auto found = index.find(key); found != index.end()) return found->second;
      if (scope.Kind() == xml::NodeKind::Document) break;
    }
    return {};
  }

  const std::unordered_map<std::string, xml::Node>& IdIndex(xml::Node scope) {
    auto [entry, inserted] = id_indexes_.try_emplace(scope);
    if (inserted)
      for (xml::Node child = scope.FirstChild(); child; child = child.NextSibling())
        if (auto id = child.Attribute("id"); id && !id->empty())
          entry->second.emplace(std::move(*id), child);  // the first one counts
    return entry->second;
  }

  // Records already built for elements with an id, within the body being read; empty
  // outside the reading of a body. A later reference to the same id gets a copy, so
  // every record has exactly one owner.
  std::unordered_map<std::string, const cServico*> references_;
  xml::Node envelope_;
  std::vector<std::string_view> result_names_;
  reply::RecordAllowance allowance_;
  xml::Node search_root_;
  std::vector<xml::Node> active_;
  std::unordered_map<xml::Node, std::unordered_map<std::string, xml::Node>, xml::Node::Hash>
      id_indexes_;
};

}  // namespace

std::unique_ptr<cResultado> ReadReplyTree(std::string_view envelope_text) {
  const xml::Document doc = xml::ParseDocument(envelope_text);
  const xml::Node envelope = doc.Root();
  if (!envelope) throw ESOAPDomConvertError("Invalid SOAP Response");
  if (envelope.LocalName() != "Envelope" || envelope.NamespaceUri() != kSoapEnvelopeNamespace)
    throw ESOAPDomConvertError("DocumentElement " + std::string(kSoapEnvelopeNamespace) +
                               ":Envelope expected, " + std::string(envelope.NamespaceUri()) + ":" +
                               std::string(envelope.LocalName()) + " found");
  if (!envelope.FirstChild()) throw ESOAPDomConvertError("Invalid SOAP response");
  return ReplyReading(envelope, envelope_text.size()).Run();
}

}  // namespace consulta
