// The --json output: one JSON document with every field of every record of a reply,
// named as in the contract:
//   {"Servicos": [{"Codigo": 40010, "Valor": "...", ..., "obsFim": ""}, ...]}
// A reply without a result gives {"Servicos": null}; a null record gives null.

// With the quote store on, two more keys: "origem" ("servico" or "guardada") and
// "guardada_em" (ISO 8601, UTC; null for the service's answer).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <vector>

#include "consulta/contract.h"
#include "consulta/quote_store.h"
#include "consulta/rest_service.h"

namespace consulta::cli {

struct AnswerOrigin {
  std::string origin;                    // "servico" or "guardada"
  std::optional<std::string> stored_at;  // ISO 8601
};

void WriteJsonReply(std::ostream& out, const cResultado* result,
                    const AnswerOrigin* origin = nullptr);

// The history: an array of queries, each with its records.
void WriteJsonHistory(std::ostream& out, const std::vector<store::HistoryEntry>& entries);

// The contract's services: [{"codigo": "03220", "descricao": "...", "coSegmento": "2"}].
void WriteJsonServices(std::ostream& out, const std::vector<ContractService>& services);

}  // namespace consulta::cli
