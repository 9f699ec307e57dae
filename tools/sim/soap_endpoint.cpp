// Dispatches a SOAP request of the simulator to the query rules and the tariff model.
#include "soap_endpoint.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "consulta/contract.h"
#include "consulta/errors.h"
#include "consulta/lexical.h"
#include "consulta/parcel_query.h"
#include "consulta/request_reader.h"
#include "consulta/text.h"
#include "quote.h"
#include "soap_reply.h"
#include "wsdl_writer.h"

namespace consulta::sim {
namespace {

// Maps each operation name to its query kind by a linear scan in AnswerSoapPost; a name that
// FindOperation knows but that is not listed here still gets the unknown-operation fault. The kind
// also decides the reply shape: only Deadline drops the price fields.
constexpr std::pair<std::string_view, QueryKind> kOperationKinds[] = {
    {"CalcPrecoPrazo", QueryKind::PriceAndDeadline},
    {"CalcPrecoPrazoData", QueryKind::PriceAndDeadline},
    {"CalcPrecoPrazoRestricao", QueryKind::PriceAndDeadline},
    {"CalcPreco", QueryKind::Price},
    {"CalcPrecoData", QueryKind::Price},
    {"CalcPrazo", QueryKind::Deadline},
    {"CalcPrazoData", QueryKind::Deadline},
    {"CalcPrazoRestricao", QueryKind::Deadline},
    {"CalcPrecoFAC", QueryKind::Fac},
};

// A parameter that the reply cannot be computed from; becomes a client fault.
class BadParameter : public Exception {
 public:
  using Exception::Exception;
};

// The char is cast to unsigned char so that bytes above 0x7F reach the test as 128 to 255 rather
// than as negative values.
std::string_view TrimWhiteSpace(std::string_view text) {
  return ascii::Trim(text,
                     [](char c) { return ascii::IsWhiteSpace(static_cast<unsigned char>(c)); });
}

std::string_view Unquote(std::string_view text) {
  text = TrimWhiteSpace(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return text;
}

// The value of a parameter as its type reads it.
ParamValue ReadArgument(const ParamDesc& param, const std::string& text) {
  if (param.type == XsType::Double) {
    const auto value = ReadWireDecimal(text);
    if (!value)
      throw BadParameter("O parâmetro " + std::string(param.name) + " não é um número válido: '" +
                         text + "'.");
    return *value;
  }
  if (param.type == XsType::Int32) {
    // EConvertError is rethrown as BadParameter because AnswerSoapPost catches only BadParameter
    // and turns it into a client fault.
    try {
      return ReadInt32(text);
    } catch (const EConvertError&) {
      throw BadParameter("O parâmetro " + std::string(param.name) +
                         " não é um número inteiro válido: '" + text + "'.");
    }
  }
  return text;
}

// Reads the parameters of the operation into a query. Absent parameters keep their
// defaults: empty texts and zero numbers.
ParcelQuery ReadQuery(const OperationDesc& operation, const SoapRequest& request) {
  std::vector<ParamValue> arguments;
  for (const auto& param : operation.params) {
    const std::string* text = request.Param(param.name);
    // Arguments are pushed in the order of operation.params, one per declared parameter, whether
    // or not the request carried it.
    arguments.push_back(text ? ReadArgument(param, *text) : EmptyArgument(param.type));
  }
  return QueryOf(operation, arguments);
}

}  // namespace

std::optional<double> ReadWireDecimal(std::string_view text) {
  text = TrimWhiteSpace(text);
  // from_chars rejects a leading '+', so it is dropped here; a leading '-' stays in the text,
  // which from_chars accepts, and i only steps past it.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::size_t i = text.empty() || text.front() != '-' ? 0 : 1;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits on both sides of the point are counted together, so ".5" and "5." pass while ".", "-"
  // and "" are rejected.
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent needs at least one digit after its optional sign: "1E5" passes, "1E" and "1E+"
    // are rejected.
    if (digits() == 0) return std::nullopt;
  }
  // Any leftover character fails, so "1,5" stops at ',' and "0x10" stops at 'x'.
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A magnitude beyond double's range comes back from from_chars as result_out_of_range and is
  // refused through ec.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

HttpAnswer ClientFault(std::string_view fault_string) {
  // The fault string may quote the request (a source line, the SOAPAction header).
  return {500,
          std::string(kXmlContentType),
          FaultEnvelope("soap:Client", XmlCarryableText(fault_string)),
          {}};
}

// Steps run in this order: parse the envelope, resolve the operation in both tables and the
// namespace, check SOAPAction, then read parameters and quote. Only the parse and BadParameter are
// caught here; any other exception from ReadQuery or Quote reaches the caller.
HttpAnswer AnswerSoapPost(std::string_view body, std::string_view soap_action) {
  SoapRequest request;
  try {
    request = ReadSoapRequest(body);
  } catch (const Exception& e) {
    return ClientFault("O pedido não é uma mensagem SOAP 1.1 válida: " + e.Message());
  }

  const OperationDesc* operation = FindOperation(request.operation);
  const QueryKind* kind = nullptr;
  for (const auto& [name, operation_kind] : kOperationKinds)
    if (name == request.operation) kind = &operation_kind;
  if (!operation || !kind || request.operation_namespace != kServiceNamespace) {
    return ClientFault("Operação desconhecida: '" + request.operation + "' no namespace '" +
                       request.operation_namespace + "'.");
  }

  const std::string_view action = Unquote(soap_action);
  if (!action.empty() && action != std::string(kServiceNamespace) + request.operation) {
    return ClientFault("O cabeçalho SOAPAction '" + std::string(action) +
                       "' não corresponde à operação '" + request.operation + "'.");
  }

  try {
    const ParcelQuery query = ReadQuery(*operation, request);
    const auto records = Quote(*kind, query);
    return {200,
            std::string(kXmlContentType),
            ResultEnvelope(request.operation, records, *kind != QueryKind::Deadline),
            {}};
  } catch (const BadParameter& e) {
    return ClientFault(e.Message());
  }
}

}  // namespace consulta::sim
