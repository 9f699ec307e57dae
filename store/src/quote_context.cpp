/*
 * Turns the chosen back end into the QuoteContext the history shows, SOAP by its service
 * description location, REST by base URL.
 */
#include "consulta/quote_context.h"

namespace consulta::store {

QuoteContext QuoteContextOf(const BackendChoice& choice, const std::string& wsdl) {
  // A SOAP context is never marked homologation and keeps contract and postcard empty.
  if (choice.api == BackendApi::Soap) return {"soap", wsdl, false, {}, {}};
  return {"rest", RestBaseUrl(choice), choice.environment == RestEnvironment::Homologation,
          choice.contract, choice.postcard};
}

}  // namespace consulta::store
