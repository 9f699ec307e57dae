#include "query_run.h"

#include <string_view>

#include "consulta/errors.h"
#include "consulta/parcel_query.h"
#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/failure_message.h"
#include "consulta/presentation/query_inputs.h"
#include "consulta/text.h"

namespace consulta::cli {
namespace {

constexpr std::string_view kPublicSoapHost = "ws.correios.com.br";

}  // namespace

std::unique_ptr<cResultado> RunQuery(CalcPrecoPrazoWSSoap& contract, const QueryInputs& inputs,
                                     std::span<const std::string> decimal_separators) {
  const ParcelQuery query = ConvertQueryInputs(inputs, decimal_separators);
  return CallCalcPrecoPrazo(contract, query);
}

std::string FailureLine(const std::exception& error, const TerminalPrompt& prompt) {
  if (dynamic_cast<const ELoginRejected*>(&error) != nullptr)
    return EscapeControlCharacters(FailureBoxText(
        "The REST API refused the login (" + MessageOf(error) +
        "): check the user (--usuario or CONSULTA_USUARIO), the access code "
        "(CONSULTA_CODIGO_ACESSO, or the one the window saved in the credential store) and "
        "the postcard (--cartao-postagem or CONSULTA_CARTAO_POSTAGEM)"));
  if (dynamic_cast<const EAbort*>(&error) != nullptr && prompt.LastUnanswered())
    return EscapeControlCharacters(FailureBoxText(UnansweredMessage(*prompt.LastUnanswered())));
  return EscapeMessage(FailureBoxText(MessageOf(error)));
}

std::optional<std::string> SwitchedOffServiceNote(const std::string& wsdl,
                                                  const std::exception& error) {
  // The description could not be loaded, or the exchange itself failed; a fault or a
  // reply the service did send says nothing about it being gone.
  const bool unreachable = dynamic_cast<const ESOAPHTTPException*>(&error) != nullptr ||
                           dynamic_cast<const EDescriptionLoadError*>(&error) != nullptr;
  if (!unreachable) return std::nullopt;
  // The host of an http or https location, without port, in lower case.
  std::string_view rest = wsdl;
  const std::size_t scheme_end = rest.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(scheme_end + 3);
  const std::string host = ascii::Lower(rest.substr(0, rest.find_first_of(":/?#")));
  if (host != kPublicSoapHost) return std::nullopt;
  return std::string("The public SOAP service at ") + std::string(kPublicSoapHost) +
         " was switched off in September 2023: contract customers can use the REST API "
         "(--api rest, see --help), and consulta-prazo-sim simulates both locally.";
}

}  // namespace consulta::cli
