// What a query is asked of, as the quote store's history shows it, for the back end the
// front ends chose. (A stored answer is found by the back end's identity of the request,
// never by this.)
#pragma once

#include <string>

#include "consulta/backend/backend_choice.h"
#include "consulta/quote_store.h"

namespace consulta::store {

// SOAP: the description location; REST: the base URL, the environment, the contract
// and the postcard. Never the user's access code.
QuoteContext QuoteContextOf(const BackendChoice& choice, const std::string& wsdl);

}  // namespace consulta::store
