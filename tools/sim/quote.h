// Answers one query of the simulated price service: one cServico record per service
// code of the query, priced by the tariff model or carrying the first rule it breaks.
#pragma once

#include <cstddef>
#include <vector>

#include "consulta/contract.h"
#include "query_rules.h"

namespace consulta::sim {

// Longer lists of service codes get one record with error "99".
inline constexpr std::size_t kMaxServicesPerQuery = 20;

// Erro "010", with the price still given, when the destination has no home delivery.
inline constexpr std::string_view kNoHomeDeliveryCode = "010";

// One record per code of query.service_codes (split at ",", blanks around a code
// ignored), in the order of the list. Fields that the kind of query does not answer stay empty.
std::vector<cServico> Quote(QueryKind kind, const ParcelQuery& query);

}  // namespace consulta::sim
