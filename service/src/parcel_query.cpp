// The parcel query and the contract's positional arguments: the one place that knows
// which parameter carries which field.
#include "consulta/parcel_query.h"

#include <charconv>
#include <string_view>
#include <type_traits>
#include <utility>

#include "consulta/errors.h"
#include "soap/request_builder.h"

namespace consulta {
namespace {

// Calls visit(parameter name, field) for every field of the query that a parameter of
// the contract carries. A new field of the query needs its line here and nowhere else
// on the contract's side.
template <typename Query, typename Visit>
void ForEachParameter(Query& query, Visit&& visit) {
  // Fields are visited in this fixed order, and the posting date is visited twice, under two
  // parameter names, so a lookup by either name reaches it.
  visit("nCdServico", query.service_codes);
  visit("sCepOrigem", query.origin_cep);
  visit("sCepDestino", query.destination_cep);
  visit("nVlPeso", query.weight_kg);
  visit("nCdFormato", query.format);
  visit("nVlComprimento", query.dimensions.length);
  visit("nVlAltura", query.dimensions.height);
  visit("nVlLargura", query.dimensions.width);
  visit("nVlDiametro", query.dimensions.diameter);
  visit("sCdMaoPropria", query.own_hand);
  visit("nVlValorDeclarado", query.declared_value);
  visit("sCdAvisoRecebimento", query.receipt_notice);
  visit("sDtCalculo", query.posting_date);
  visit("strDataCalculo", query.posting_date);
}

// A field whose type is one of the argument variant's alternatives is passed on as it is.
template <typename Field>
ParamValue WireValue(const Field& field) {
  return field;
}

// An absent posting date goes out as an empty string, so on the wire it looks like a date given
// empty.
ParamValue WireValue(const std::optional<std::string>& field) { return field.value_or(""); }

// Takes the argument only when the variant holds exactly the field's type; any other alternative
// leaves the field at its default.
template <typename Field>
void Assign(Field& field, const ParamValue& value) {
  if (const auto* held = std::get_if<Field>(&value)) field = *held;
}

// Any string, the empty one included, makes the date present, so a query rebuilt from arguments
// has a date whenever its parameter carried a string.
void Assign(std::optional<std::string>& field, const ParamValue& value) {
  if (const auto* held = std::get_if<std::string>(&value)) field = *held;
}

std::string CanonicalValue(const std::string& field) { return field; }
// Numbers use std::to_chars in its shortest round-trip form, so 2.5 gives "2.5" and 30 gives "30",
// and equal values always give equal text.
template <typename Number>
std::string CanonicalValue(Number field) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, field).ptr;
  return std::string(text, end);
}

}  // namespace

// One "name=value" line per visit, in ForEachParameter's order; a given date appears twice, so an
// empty date gives the lines "sDtCalculo=" and "strDataCalculo=", which an absent date lacks.
std::string CanonicalQueryText(const ParcelQuery& query) {
  std::string text;
  const auto line = [&text](std::string_view name, const auto& value) {
    text += name;
    text += '=';
    text += CanonicalValue(value);
    text += '\n';
  };
  ForEachParameter(query, [&](std::string_view name, const auto& field) {
    // A posting date left out has no line: it differs from one given empty.
    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::optional<std::string>>) {
      if (field) line(name, *field);
    } else {
      line(name, field);
    }
  });
  return text;
}

// The value for a parameter that no query field carries, typed from the description so the request
// still has one argument per parameter.
ParamValue EmptyArgument(XsType type) {
  switch (type) {
    case XsType::Int32:
      return int32_t{0};
    case XsType::Double:
      return 0.0;
    case XsType::String:
      break;
  }
  return std::string();
}

// Arguments follow the operation's parameter order, not the query's; each parameter scans every
// field, and a parameter that no field names keeps its empty value.
std::vector<ParamValue> ArgumentsOf(const ParcelQuery& query, const OperationDesc& operation) {
  std::vector<ParamValue> arguments;
  arguments.reserve(operation.params.size());
  for (const ParamDesc& param : operation.params) {
    ParamValue value = EmptyArgument(param.type);
    ForEachParameter(query, [&](std::string_view name, const auto& field) {
      if (name == param.name) value = WireValue(field);
    });
    arguments.push_back(std::move(value));
  }
  return arguments;
}

// Matches arguments to parameters by position and stops at the shorter list; fields that no
// argument reaches keep ParcelQuery's defaults, and when both date names carry a string, the later
// parameter wins.
ParcelQuery QueryOf(const OperationDesc& operation, std::span<const ParamValue> arguments) {
  ParcelQuery query;
  for (std::size_t i = 0; i < operation.params.size() && i < arguments.size(); ++i) {
    ForEachParameter(query, [&](std::string_view name, auto& field) {
      if (name == operation.params[i].name) Assign(field, arguments[i]);
    });
  }
  return query;
}

std::string ContractArgumentsText(const ParcelQuery& query) {
  // A present posting date, even an empty one, selects the dated operation.
  const OperationDesc* operation =
      FindOperation(query.posting_date ? "CalcPrecoPrazoData" : "CalcPrecoPrazo");
  if (operation == nullptr) throw Exception("The contract has no price operation");
  return RequestArgumentsText(*operation, ArgumentsOf(query, *operation));
}

std::unique_ptr<cResultado> CallCalcPrecoPrazo(CalcPrecoPrazoWSSoap& service,
                                               const ParcelQuery& query) {
  // Both calls always send the company code and the password empty.
  const std::string no_company_code;
  const std::string no_password;
  const ParcelDimensions& size = query.dimensions;
  if (query.posting_date)
    return service.CalcPrecoPrazoData(
        no_company_code, no_password, query.service_codes, query.origin_cep, query.destination_cep,
        query.weight_kg, query.format, size.length, size.height, size.width, size.diameter,
        query.own_hand, query.declared_value, query.receipt_notice, *query.posting_date);
  return service.CalcPrecoPrazo(no_company_code, no_password, query.service_codes, query.origin_cep,
                                query.destination_cep, query.weight_kg, query.format, size.length,
                                size.height, size.width, size.diameter, query.own_hand,
                                query.declared_value, query.receipt_notice);
}

}  // namespace consulta
