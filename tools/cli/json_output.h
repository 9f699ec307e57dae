// The --json output: one JSON document with every field of every record of a reply,
// named as in the contract:
//   {"Servicos": [{"Codigo": 40010, "Valor": "...", ..., "obsFim": ""}, ...]}
// A reply without a result gives {"Servicos": null}; a null record gives null.
#pragma once

#include <ostream>

#include "consulta/contract.h"

namespace consulta::cli {

void WriteJsonReply(std::ostream& out, const cResultado* result);

}  // namespace consulta::cli
