/*
 * Maps a back-end choice to the QuoteContext that stored quotes are keyed by. SOAP uses the WSDL
 * location; REST uses its base URL, homologation flag, contract and postcard.
 */
#include "consulta/backend/quote_context.h"

#include <utility>

namespace consulta::store {

QuoteContext QuoteContextOf(const BackendChoice& choice, const std::string& wsdl) {
  std::string backend(BackendApiName(choice.api));
  switch (choice.api) {
    case BackendApi::Soap:
      return {std::move(backend), wsdl, false, {}, {}};
    case BackendApi::Rest:
      return {std::move(backend), RestBaseUrl(choice),
              choice.environment == RestEnvironment::Homologation, choice.contract,
              choice.postcard};
  }
  // Reached only when choice.api matches no enumerator; gives an empty context.
  return {};
}

}  // namespace consulta::store
