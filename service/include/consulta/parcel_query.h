// One query for a parcel's price and deadline, as every front end, the REST back end and
// the simulator hold it, and its conversion to and from the positional arguments of the
// contract's operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "consulta/contract.h"

namespace consulta {

// The measures of the parcel in cm; a format uses only some of them.
struct ParcelDimensions {
  double length = 0;    // nVlComprimento
  double height = 0;    // nVlAltura
  double width = 0;     // nVlLargura
  double diameter = 0;  // nVlDiametro

  bool operator==(const ParcelDimensions&) const = default;
};

// Texts go on the wire as they are held here, numbers as the contract's numbers.
struct ParcelQuery {
  std::string service_codes;    // nCdServico: one code or several joined by ",", as given
  std::string origin_cep;       // sCepOrigem
  std::string destination_cep;  // sCepDestino
  std::string weight_kg;        // nVlPeso, as typed ("1", "0,300", "1.5")
  int32_t format = 0;           // nCdFormato: 1 box, 2 roll, 3 envelope
  ParcelDimensions dimensions;  // in cm
  std::string own_hand;         // sCdMaoPropria, "S"/"N" as given
  double declared_value = 0;    // nVlValorDeclarado, 0 when no value is declared
  std::string receipt_notice;   // sCdAvisoRecebimento, "S"/"N" as given
  std::optional<std::string> posting_date;  // sDtCalculo / strDataCalculo, "dd/mm/aaaa"

  bool operator==(const ParcelQuery&) const = default;
};

// The value of a parameter of that type that a request leaves out: empty text or zero.
ParamValue EmptyArgument(XsType type);

// The arguments of the operation in its parameter order, taken from the query. The
// company code and password (nCdEmpresa, sDsSenha) are sent empty; a date parameter
// takes posting_date, empty when it has none.
std::vector<ParamValue> ArgumentsOf(const ParcelQuery& query, const OperationDesc& operation);

// The query that the operation's arguments carry. A parameter that is missing, or holds
// a value of another type, leaves its field at the default; the company code and
// password are dropped; posting_date is set only when the operation has a date.
ParcelQuery QueryOf(const OperationDesc& operation, std::span<const ParamValue> arguments);

// The query as one text, a line "parameter=value" per field in the contract's parameter
// names (none for a posting date left out), numbers in their shortest exact form: equal
// queries, equal texts.
std::string CanonicalQueryText(const ParcelQuery& query);

// The arguments of the operation CallCalcPrecoPrazo asks for the query, as the request
// writes them (RequestArgumentsText). Throws as building that request does.
std::string ContractArgumentsText(const ParcelQuery& query);

// Asks CalcPrecoPrazo, or CalcPrecoPrazoData when the query has a posting date. The
// reply (possibly null) goes to the caller.
std::unique_ptr<cResultado> CallCalcPrecoPrazo(CalcPrecoPrazoWSSoap& service,
                                               const ParcelQuery& query);

}  // namespace consulta
