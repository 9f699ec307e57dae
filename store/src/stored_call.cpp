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
  // A stored answer stands in: the history lists it as asked now.
  const auto answer_from = [&](StoredAnswer stored,
                               const std::vector<ProductIdentity>& identities) {
    store->KeepAnswer(context, query, identities, stored.result.get(), asked, false);
    answer.result = std::move(stored.result);
    answer.stored = true;
    answer.stored_at = stored.asked_at;
  };
  if (policy.reuse_max_age) {
    // Named before the call from what earlier answers left (nothing is asked for it); after
    // the call, again, as the call may have learnt what was missing.
    const std::vector<ProductIdentity> before = IdentitiesOf(quotes, query);
    if (auto stored =
            store->FindAnswer(before, asked - *policy.reuse_max_age, asked + kClockTolerance)) {
      answer_from(std::move(*stored), before);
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
    answer_from(std::move(*stored), identities);
    answer.failure = error.what();
    return answer;
  }
  store->KeepAnswer(context, query, IdentitiesOf(quotes, query), answer.result.get(), asked);
  return answer;
}

}  // namespace consulta::store
