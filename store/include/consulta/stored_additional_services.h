// The REST back end's answers of /preco/v1/servicos-adicionais/{product}, and the
// contract's list of services, kept among the quote store's keyed answers (a kind of key
// each), so that the next run asks the API again only when the kept answer is a day old.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "consulta/quote_store.h"
#include "consulta/rest_service.h"

namespace consulta::store {

// How long a kept answer is used. The additional services a product takes change rarely
// (the operator adds a mandatory one, or moves the declared value to another code), but
// they do change: an answer a day old is asked for again.
inline constexpr std::chrono::hours kAdditionalServicesMaxAge{24};

// An AdditionalServicesStore over `cache` (the products' lists and the contract's):
// answers younger than kAdditionalServicesMaxAge
// (by `now`) are used, a kept one is written through with the time `now` gives, and a
// kept value this build cannot read counts as none. The run's answers are also kept in
// memory, so that the cache is asked at most once per product and base URL. Holds
// `cache` for as long as it lives; with no cache, memory only. Thread-safe.
std::shared_ptr<AdditionalServicesStore> MakeStoredAdditionalServices(
    std::shared_ptr<KeyedAnswerCache> cache, std::function<TimePoint()> now = Now);

}  // namespace consulta::store
