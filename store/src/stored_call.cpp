#include "consulta/stored_call.h"

namespace consulta::store {
namespace {

// The back end's identities of the query; when it cannot name them (an input that no
// request can carry), ones that match nothing.
std::vector<ProductIdentity> IdentitiesOf(const QuoteSource& quotes, const ParcelQuery& query) {
  try {
    return quotes.QueryIdentity(query);
  } catch (const std::exception&) {
    return IdentitiesOfOneRequest(query, UnknownIdentityPart("request"));
  }
}

}  // namespace

StoredCallResult CallThroughStore(QuoteSource& quotes, const ParcelQuery& query, QuoteStore* store,
                                  const QuoteContext& context, const StorePolicy& policy,
                                  const std::function<TimePoint()>& now) {
  StoredCallResult answer;
  if (store == nullptr) {
    answer.result = quotes.Quote(query);
    return answer;
  }
  const TimePoint asked = now();
  // Named before the call from what earlier answers left (nothing is asked for it), and
  // again after it, when the call may have learnt what was missing.
  const std::vector<ProductIdentity> before = IdentitiesOf(quotes, query);
  if (policy.reuse_max_age) {
    if (auto stored =
            store->FindAnswer(before, asked - *policy.reuse_max_age, asked + kClockTolerance)) {
      store->KeepAnswer(context, query, before, stored->result.get(), asked, false);
      answer.result = std::move(stored->result);
      answer.stored = true;
      answer.stored_at = stored->asked_at;
      return answer;
    }
  }
  try {
    answer.result = quotes.Quote(query);
  } catch (const std::exception& error) {
    const std::vector<ProductIdentity> identities = IdentitiesOf(quotes, query);
    store->KeepFailure(context, query, identities, error.what(), asked);
    if (!policy.contingency_max_age || !policy.is_service_failure ||
        !policy.is_service_failure(error))
      throw;
    auto stored =
        store->FindAnswer(identities, asked - *policy.contingency_max_age, asked + kClockTolerance);
    if (!stored) throw;
    store->KeepAnswer(context, query, identities, stored->result.get(), asked, false);
    answer.result = std::move(stored->result);
    answer.stored = true;
    answer.stored_at = stored->asked_at;
    answer.failure = error.what();
    return answer;
  }
  store->KeepAnswer(context, query, IdentitiesOf(quotes, query), answer.result.get(), asked);
  return answer;
}

}  // namespace consulta::store
