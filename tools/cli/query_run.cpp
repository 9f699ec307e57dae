/*
 * Runs one query by converting the inputs with the given decimal separators, then quoting through
 * the contract. It also turns a caught exception into one line for the terminal, choosing the text
 * by the exception's type: a refused login, an abort after an unanswered prompt, or the general
 * message.
 */
#include "query_run.h"

#include <string_view>

#include "consulta/backend/backend_label.h"
#include "consulta/errors.h"
#include "consulta/parcel_query.h"
#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/failure_message.h"
#include "consulta/presentation/query_inputs.h"
#include "consulta/quote_source.h"
#include "consulta/text.h"

namespace consulta::cli {

std::unique_ptr<cResultado> RunQuery(CalcPrecoPrazoWSSoap& contract, const QueryInputs& inputs,
                                     std::span<const std::string> decimal_separators) {
  // The conversion comes before the contract is touched, so a conversion failure leaves the
  // service uncalled.
  const ParcelQuery query = ConvertQueryInputs(inputs, decimal_separators);
  return ContractQuotes(contract).Quote(query);
}

std::string FailureLine(const std::exception& error, const TerminalPrompt& prompt) {
  // One message: what to check, in the command line's own words, then why.
  if (const auto* refused = dynamic_cast<const ELoginRejected*>(&error))
    return EscapeControlCharacters(FailureBoxText(
        "The REST API refused the login: check the user (--usuario or CONSULTA_USUARIO), the "
        "access code (CONSULTA_CODIGO_ACESSO, or the one the window saved in the credential "
        "store) and the postcard (--cartao-postagem or CONSULTA_CARTAO_POSTAGEM)" +
        (refused->Reason().empty() ? std::string() : ": " + refused->Reason())));
  // An EAbort only gets the unanswered-demand text when the prompt recorded one; any other abort
  // falls through to the general message.
  if (dynamic_cast<const EAbort*>(&error) != nullptr && prompt.LastUnanswered())
    return EscapeControlCharacters(FailureBoxText(UnansweredMessage(*prompt.LastUnanswered())));
  return EscapeMessage(FailureBoxText(MessageOf(error)));
}

std::optional<std::string> SwitchedOffServiceNote(const std::string& wsdl,
                                                  const std::exception& error) {
  // Only a failure that PublicSoapHostUnreachable matches for this description location gets the
  // note.
  if (!PublicSoapHostUnreachable(wsdl, error)) return std::nullopt;
  return kPublicSoapOffCommandLineNote;
}

}  // namespace consulta::cli
