// One query through the quote store: a young enough stored answer instead of the call
// (reuse), the call and its answer kept, and the newest stored answer when the call
// failed for a reason of the service (contingency).
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "consulta/contract.h"
#include "consulta/parcel_query.h"
#include "consulta/quote_source.h"
#include "consulta/quote_store.h"

namespace consulta::store {

struct StorePolicy {
  std::optional<std::chrono::seconds> reuse_max_age;  // nullopt: always ask the service
  std::optional<std::chrono::seconds> contingency_max_age = std::chrono::days(7);
  // Whether a failure is the service's (down, slow, overloaded), so that a stored answer
  // may stand in; a bad input, a refused login or the service's own error are not.
  std::function<bool(const std::exception&)> is_service_failure;
};

struct StoredCallResult {
  std::unique_ptr<cResultado> result;
  bool stored = false;                 // answered from the store
  TimePoint stored_at{};               // when the stored answer was asked
  std::optional<std::string> failure;  // the service's failure that the stored answer stands in for
};

// Asks `quotes` for `query` through `store` (null: no store, the plain call). The
// call's failure is rethrown when no stored answer may stand in; it is kept either way.
StoredCallResult CallThroughStore(QuoteSource& quotes, const ParcelQuery& query, QuoteStore* store,
                                  const QuoteContext& context, const StorePolicy& policy,
                                  const std::function<TimePoint()>& now = Now);

}  // namespace consulta::store
