// Whole reply records in tests: equal when every field is, and shown in a failure message
// with every field by its contract name, so that a test compares a record once and the
// failure says which field differs.
#pragma once

#include <ostream>

#include "consulta/contract.h"

namespace consulta {

bool operator==(const cServico& a, const cServico& b);

// {Codigo: 40010, Valor: "23,75", ..., obsFim: ""} (GoogleTest finds it by argument).
void PrintTo(const cServico& record, std::ostream* out);

}  // namespace consulta
