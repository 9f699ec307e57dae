/*
 * Turns a parcel query into one identity per product and routes quote calls through a contract.
 * Service codes are split into products, and each product's identity is the request text plus a
 * product line. ContractQuotes uses the contract's own QuoteSource methods when the contract has
 * them; otherwise it uses the positional contract call and the contract's argument text.
 */
#include "consulta/quote_source.h"

#include <atomic>
#include <random>

#include "consulta/text.h"

namespace consulta {

// For example, " 04014 , ,04510" gives "04014" and "04510"; no code at all gives one empty
// product, so every query yields at least one identity.
std::vector<std::string> QueryProducts(const ParcelQuery& query) {
  std::vector<std::string> products;
  std::string_view codes = query.service_codes;
  while (true) {
    const std::size_t comma = codes.find(',');
    const std::string_view code = ascii::TrimBlanks(codes.substr(0, comma));
    if (!code.empty()) products.emplace_back(code);
    if (comma == std::string_view::npos) break;
    codes.remove_prefix(comma + 1);
  }
  if (products.empty()) products.emplace_back();
  return products;
}

std::vector<ProductIdentity> IdentitiesOfOneRequest(const ParcelQuery& query,
                                                    const std::string& request) {
  std::vector<ProductIdentity> identities;
  for (std::string& product : QueryProducts(query)) {
    std::string text = request + "product=" + product + '\n';
    identities.push_back({std::move(product), std::move(text)});
  }
  return identities;
}

// Each call returns a different text, so an identity built from it compares unequal to every other
// identity.
std::string UnknownIdentityPart(std::string_view what) {
  // 128 random bits drawn once per process and a count: no two texts alike, in this run
  // or in any other.
  static const std::string run = [] {
    std::random_device device;
    std::string text;
    for (int i = 0; i < 4; ++i) text += std::to_string(device()) + '.';
    return text;
  }();
  static std::atomic<uint64_t> count{0};
  return std::string(what) + " unknown (never matched " + run + std::to_string(++count) + ")";
}

std::vector<ProductIdentity> QuoteSource::QueryIdentity(const ParcelQuery& query) const {
  return IdentitiesOfOneRequest(query, CanonicalQueryText(query));
}

// typed_ stays null unless the contract object also derives from QuoteSource.
ContractQuotes::ContractQuotes(CalcPrecoPrazoWSSoap& contract)
    : contract_(contract), typed_(dynamic_cast<QuoteSource*>(&contract)) {}

std::unique_ptr<cResultado> ContractQuotes::Quote(const ParcelQuery& query) {
  if (typed_ != nullptr) return typed_->Quote(query);
  return CallCalcPrecoPrazo(contract_, query);
}

std::vector<ProductIdentity> ContractQuotes::QueryIdentity(const ParcelQuery& query) const {
  if (typed_ != nullptr) return typed_->QueryIdentity(query);
  return IdentitiesOfOneRequest(query, ContractArgumentsText(query));
}

}  // namespace consulta
