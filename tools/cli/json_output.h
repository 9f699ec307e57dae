// The --json output: one JSON document with every field of every record of a reply,
// named as in the contract:
//   {"Servicos": [{"Codigo": 40010, "Valor": "...", ..., "obsFim": ""}, ...]}
// A reply without a result gives {"Servicos": null}; a null record gives null.
#pragma once

#include <ostream>

#include <vector>

#include "consulta/contract.h"
#include "consulta/rest_service.h"

namespace consulta::cli {

void WriteJsonReply(std::ostream& out, const cResultado* result);

// The contract's services: [{"codigo": "03220", "descricao": "...", "coSegmento": "2"}].
void WriteJsonServices(std::ostream& out, const std::vector<ContractService>& services);

}  // namespace consulta::cli
