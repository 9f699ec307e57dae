// The fields of a cServico record for the outputs that show every field (CSV), read
// through the contract's field table: Codigo, then the text fields, by contract name.
#pragma once

#include <string>
#include <vector>

#include "consulta/contract.h"

namespace consulta::cli {

// The names of the fields in declaration order.
std::vector<std::string> RecordFieldNames();

// The values in the same order: the texts as they are, Codigo in decimal.
std::vector<std::string> RecordFieldTexts(const cServico& record);

}  // namespace consulta::cli
