#include "consulta/quote_source.h"

namespace consulta {

std::string QuoteSource::QueryIdentity(const ParcelQuery& query) const {
  return CanonicalQueryText(query);
}

ContractQuotes::ContractQuotes(CalcPrecoPrazoWSSoap& contract)
    : contract_(contract), typed_(dynamic_cast<QuoteSource*>(&contract)) {}

std::unique_ptr<cResultado> ContractQuotes::Quote(const ParcelQuery& query) {
  if (typed_ != nullptr) return typed_->Quote(query);
  return CallCalcPrecoPrazo(contract_, query);
}

std::string ContractQuotes::QueryIdentity(const ParcelQuery& query) const {
  if (typed_ != nullptr) return typed_->QueryIdentity(query);
  return QuoteSource::QueryIdentity(query);
}

}  // namespace consulta
