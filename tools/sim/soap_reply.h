// Writes the simulator's SOAP 1.1 reply texts: the result envelope
// <OpResponse><OpResult><Servicos><cServico>... and the fault envelope.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "consulta/contract.h"

namespace consulta::sim {

// The reply to `operation` carrying the records in order. Without prices the price
// fields are left out, as the deadline operations reply; an empty field is written as
// an empty element.
std::string ResultEnvelope(std::string_view operation, const std::vector<cServico>& records,
                           bool with_prices);

// A SOAP 1.1 fault; `fault_code` is a qualified name such as "soap:Client".
std::string FaultEnvelope(std::string_view fault_code, std::string_view fault_string);

}  // namespace consulta::sim
