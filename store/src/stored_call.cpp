#include "consulta/stored_call.h"

namespace consulta::store {

StoredCallResult CallThroughStore(QuoteSource& quotes, const ParcelQuery& query, QuoteStore* store,
                                  const QuoteContext& context, const StorePolicy& policy,
                                  const std::function<TimePoint()>& now) {
  StoredCallResult answer;
  if (store == nullptr) {
    answer.result = quotes.Quote(query);
    return answer;
  }
  const TimePoint asked = now();
  if (policy.reuse_max_age) {
    if (auto stored = store->FindAnswer(context, query, asked - *policy.reuse_max_age,
                                        asked + kClockTolerance)) {
      store->KeepAnswer(context, query, stored->result.get(), asked, false);
      answer.result = std::move(stored->result);
      answer.stored = true;
      answer.stored_at = stored->asked_at;
      return answer;
    }
  }
  try {
    answer.result = quotes.Quote(query);
  } catch (const std::exception& error) {
    store->KeepFailure(context, query, error.what(), asked);
    if (!policy.contingency_max_age || !policy.is_service_failure ||
        !policy.is_service_failure(error))
      throw;
    auto stored = store->FindAnswer(context, query, asked - *policy.contingency_max_age,
                                    asked + kClockTolerance);
    if (!stored) throw;
    store->KeepAnswer(context, query, stored->result.get(), asked, false);
    answer.result = std::move(stored->result);
    answer.stored = true;
    answer.stored_at = stored->asked_at;
    answer.failure = error.what();
    return answer;
  }
  store->KeepAnswer(context, query, answer.result.get(), asked);
  return answer;
}

}  // namespace consulta::store
