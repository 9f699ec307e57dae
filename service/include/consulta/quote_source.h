// The typed seam between the front ends and a back end: a parcel query in, the
// service's records out. The REST back end and the SOAP proxy take typed queries
// themselves; anything else that implements the contract's positional operations is
// reached through ContractQuotes, which asks CalcPrecoPrazo (CalcPrecoPrazoData with a
// posting date) exactly as the window's query action does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/parcel_query.h"

namespace consulta {

// What a query asks of one of its products: the product's code (as the records of the
// answer carry it) and a text that names the request the back end sends for it. Two
// queries whose products have the same texts are the same requests, so that one's stored
// answer may answer the other; a different request never has the same text.
struct ProductIdentity {
  std::string product;
  std::string text;

  bool operator==(const ProductIdentity&) const = default;
};

// Answers of a service kept between runs by a key of the asker's making (the quote store
// keeps them), for the parts of a request that come from an earlier answer: where a
// service description sends the requests, the contract the REST token names. Called from
// several threads; never throws.
class KeptAnswers {
 public:
  virtual ~KeptAnswers() = default;
  // The answer kept last under `key`; nullopt when there is none.
  virtual std::optional<std::string> Find(const std::string& key) = 0;
  virtual void Keep(const std::string& key, const std::string& answer) = 0;
};

class QuoteSource {
 public:
  virtual ~QuoteSource() = default;

  // The records for the query (possibly null); a failure is thrown.
  virtual std::unique_ptr<cResultado> Quote(const ParcelQuery& query) = 0;

  // One ProductIdentity per product of the query, in its order, worked out without
  // asking the service. By default the query's canonical text (CanonicalQueryText) and
  // the product: a back end that sends the query as it is.
  virtual std::vector<ProductIdentity> QueryIdentity(const ParcelQuery& query) const;
};

// The products of the query: its service codes split at "," with the blanks around each
// dropped (empty ones left out), or one empty code when it names none.
std::vector<std::string> QueryProducts(const ParcelQuery& query);

// The identities of the products of the query with `request` as the text of the request
// that asks for all of them at once.
std::vector<ProductIdentity> IdentitiesOfOneRequest(const ParcelQuery& query,
                                                    const std::string& request);

// A part of an identity that is not known without asking the service (nobody kept the
// answer that gives it): a text that no other identity holds, this run's or any other's,
// so that a request whose part is unknown is never taken for another one.
std::string UnknownIdentityPart(std::string_view what);

// The seam of an implementation of the contract: the implementation itself when it takes
// typed queries (the REST back end, the SOAP proxy), else its positional operations.
// `contract` must outlive it.
class ContractQuotes final : public QuoteSource {
 public:
  explicit ContractQuotes(CalcPrecoPrazoWSSoap& contract);

  std::unique_ptr<cResultado> Quote(const ParcelQuery& query) override;
  // The contract's own when it takes typed queries, else the arguments of the operation
  // CallCalcPrecoPrazo asks, exactly as a request writes them (ContractArgumentsText).
  std::vector<ProductIdentity> QueryIdentity(const ParcelQuery& query) const override;

 private:
  CalcPrecoPrazoWSSoap& contract_;
  QuoteSource* typed_;  // the contract itself when it takes typed queries, else null
};

}  // namespace consulta
