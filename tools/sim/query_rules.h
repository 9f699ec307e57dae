// Validation of a query to the simulated price service: the service's error codes with
// their Portuguese messages, checked in a fixed order so that a query with several
// faults reports the first. No I/O; README.md in this folder lists the order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "consulta/parcel_query.h"
#include "tariff.h"

namespace consulta::sim {

// What an operation asks for.
enum class QueryKind {
  PriceAndDeadline,  // CalcPrecoPrazo, CalcPrecoPrazoData, CalcPrecoPrazoRestricao
  Price,             // CalcPreco, CalcPrecoData
  Deadline,          // CalcPrazo, CalcPrazoData, CalcPrazoRestricao
  Fac,               // CalcPrecoFAC: price by weight alone
};

struct RuleError {
  std::string code;     // Erro, such as "-3"
  std::string message;  // MsgErro
};
using Check = std::optional<RuleError>;

// The service's error of that code with its message ("99" for input it cannot read).
RuleError ErrorOf(std::string_view code);
// "99" with a message of its own.
RuleError UnreadableInput(std::string_view message);

// A weight in kg typed with "." or "," as the decimal separator, surrounding blanks
// allowed; nullopt when it is no such number.
std::optional<double> ReadWeightKg(std::string_view text);
// Eight ASCII digits.
bool IsCep(std::string_view text);
// "S" or "N" in either case; empty means "N". nullopt for anything else.
std::optional<bool> ReadYesNo(std::string_view text);
// Empty, or a calendar date "dd/mm/aaaa".
bool IsCalculationDate(std::string_view text);

// The dimension and weight rules of the package format (codes -11 to -45, "99" for an
// unknown format).
Check CheckPackage(int32_t format, const Dimensions& dims, double weight_kg);

// The first rule that the query breaks for one service code of its list, in the order
// of README.md; nullopt when the service can answer.
Check FirstError(QueryKind kind, std::string_view service_code, const ParcelQuery& query);

}  // namespace consulta::sim
