/*
 * Builds JSON documents for a single reply, the history and the contract's services. It uses
 * nlohmann::ordered_json, so keys stay in insertion order, and every document goes out through
 * WriteDocument. Record objects come from RecordJson: Codigo first, then each entry of
 * kServicoTextFields read through its member pointer.
 */
#include "json_output.h"

#include <nlohmann/json.hpp>

#include "consulta/contract.h"
#include "consulta/presentation/query_fields.h"
#include "consulta/presentation/stored_quote.h"

namespace consulta::cli {
namespace {

nlohmann::ordered_json RecordJson(const cServico& record) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  fields[std::string(kCodigoField)] = record.Codigo;
  for (const ServicoTextField& field : kServicoTextFields)
    fields[std::string(field.name)] = record.*field.member;
  return fields;
}

// Texts the service sent that are not valid UTF-8 are written with U+FFFD rather than
// failing the whole output.
void WriteDocument(std::ostream& out, const nlohmann::ordered_json& document) {
  out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace

void WriteJsonReply(std::ostream& out, const cResultado* result, const AnswerOrigin* origin) {
  nlohmann::ordered_json document;
  // A missing result gives "Servicos": null rather than an empty array.
  if (result == nullptr) {
    document["Servicos"] = nullptr;
  } else {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const auto& record : result->Servicos) {
      // A null record keeps its position in the array as null.
      if (!record) {
        records.push_back(nullptr);
        continue;
      }
      records.push_back(RecordJson(*record));
    }
    document["Servicos"] = std::move(records);
  }
  // The origin keys appear only when an origin is passed, that is, when the quote store is on.
  if (origin) {
    document["origem"] = origin->origin;
    // guardada_em is null for an answer that came from the service.
    document["guardada_em"] = origin->stored_at ? nlohmann::ordered_json(*origin->stored_at)
                                                : nlohmann::ordered_json(nullptr);
  }
  WriteDocument(out, document);
}

void WriteJsonHistory(std::ostream& out, const std::vector<store::HistoryEntry>& entries) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const store::HistoryEntry& entry : entries) {
    const ParcelQuery query = store::ParcelQueryOf(entry.query);
    nlohmann::ordered_json item;
    item["quando"] = IsoUtcText(entry.asked_at);
    item["api"] = entry.context.backend;
    item["url"] = entry.context.base_url;
    item["homologacao"] = entry.context.homologation;
    item["contrato"] = entry.context.contract;
    item["cartao_postagem"] = entry.context.postcard;
    for (const QueryField& field : QueryFields())
      item[std::string(field.json_key)] = std::visit(
          [](const auto& value) { return nlohmann::ordered_json(value); }, field.value(query));
    item["origem"] = entry.origin;
    // erro_consulta is null for a query that succeeded and holds the failure text otherwise.
    item["erro_consulta"] =
        entry.succeeded ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(entry.failure);
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const cServico& record : entry.records) records.push_back(RecordJson(record));
    item["Servicos"] = std::move(records);
    list.push_back(std::move(item));
  }
  WriteDocument(out, list);
}

void WriteJsonServices(std::ostream& out, const std::vector<ContractService>& services) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ContractService& service : services)
    list.push_back(
        {{"codigo", service.code}, {"descricao", service.name}, {"coSegmento", service.segment}});
  WriteDocument(out, list);
}

}  // namespace consulta::cli
