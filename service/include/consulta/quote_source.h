// The typed seam between the front ends and a back end: a parcel query in, the
// service's records out. The REST back end takes typed queries itself; the SOAP proxy,
// and anything else that implements the contract's positional operations, is reached
// through ContractQuotes, which asks CalcPrecoPrazo (CalcPrecoPrazoData with a posting
// date) exactly as the window's query action does.
#pragma once

#include <memory>
#include <string>

#include "consulta/contract.h"
#include "consulta/parcel_query.h"

namespace consulta {

class QuoteSource {
 public:
  virtual ~QuoteSource() = default;

  // The records for the query (possibly null); a failure is thrown.
  virtual std::unique_ptr<cResultado> Quote(const ParcelQuery& query) = 0;

  // A text that names what this back end is asked for `query`: queries of the same
  // identity get the same answer, so a stored answer may be keyed on it. By default the
  // query's canonical text (CanonicalQueryText); a back end that sends less than the
  // whole query may name less.
  virtual std::string QueryIdentity(const ParcelQuery& query) const;
};

// The seam of an implementation of the contract: the implementation itself when it takes
// typed queries (the REST back end), else its positional operations. `contract` must
// outlive it.
class ContractQuotes final : public QuoteSource {
 public:
  explicit ContractQuotes(CalcPrecoPrazoWSSoap& contract);

  std::unique_ptr<cResultado> Quote(const ParcelQuery& query) override;
  std::string QueryIdentity(const ParcelQuery& query) const override;

 private:
  CalcPrecoPrazoWSSoap& contract_;
  QuoteSource* typed_;  // the contract itself when it takes typed queries, else null
};

}  // namespace consulta
