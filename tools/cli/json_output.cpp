#include "json_output.h"

#include <nlohmann/json.hpp>

#include "consulta/contract.h"

namespace consulta::cli {
namespace {

// Texts the service sent that are not valid UTF-8 are written with U+FFFD rather than
// failing the whole output.
void WriteDocument(std::ostream& out, const nlohmann::ordered_json& document) {
  out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace

void WriteJsonReply(std::ostream& out, const cResultado* result) {
  nlohmann::ordered_json document;
  if (result == nullptr) {
    document["Servicos"] = nullptr;
  } else {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const auto& record : result->Servicos) {
      if (!record) {
        records.push_back(nullptr);
        continue;
      }
      nlohmann::ordered_json fields = nlohmann::ordered_json::object();
      fields[std::string(kCodigoField)] = record->Codigo;
      for (const ServicoTextField& field : kServicoTextFields)
        fields[std::string(field.name)] = (*record).*field.member;
      records.push_back(std::move(fields));
    }
    document["Servicos"] = std::move(records);
  }
  WriteDocument(out, document);
}

void WriteJsonServices(std::ostream& out, const std::vector<ContractService>& services) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ContractService& service : services)
    list.push_back(
        {{"codigo", service.code}, {"descricao", service.name}, {"coSegmento", service.segment}});
  WriteDocument(out, list);
}

}  // namespace consulta::cli
