// The REST back end's choices where the operator's documents disagree or say nothing
// firm, kept in one place so that each is one line to change.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace consulta::rest {

// Items per batch POST: the operator's manual speaks of at most five.
inline constexpr std::size_t kBatchItemLimit = 5;

// How a batch item lists its additional services: the OpenAPI document's list of code
// strings (["001", "019"]), or one manual's list of {"coServAdicional": "001"} objects.
enum class AdditionalServicesForm { CodeStrings, CodeObjects };
inline constexpr AdditionalServicesForm kBatchAdditionalServicesForm =
    AdditionalServicesForm::CodeStrings;

// Dimensions and the declared value: whole numbers as they are ("80"), others with this
// many decimals after a "." ("10.50").
inline constexpr int kNumberDecimals = 2;

// A token is renewed once it is this close to its expiry time.
inline constexpr std::chrono::minutes kTokenRenewalMargin{30};
// Longest wait that a 429 reply's Retry-After may ask for before the one retry, and the
// wait when it names none.
inline constexpr std::chrono::seconds kMaxRetryAfter{5};
inline constexpr std::chrono::seconds kDefaultRetryAfter{1};
// Offset of an expiry time whose reply gives none (the operator's local time).
inline constexpr std::string_view kDefaultZoneOffset = "-03:00";

// Products whose declared value is service 019 when the settings do not list them; any
// other product takes 064.
inline constexpr std::string_view kSedexFamily[] = {"03220", "04162", "04014"};
inline constexpr std::string_view kSedexDeclaredValue = "019";
inline constexpr std::string_view kPacDeclaredValue = "064";
inline constexpr std::string_view kReceiptNoticeService = "001";
inline constexpr std::string_view kOwnHandService = "002";

}  // namespace consulta::rest
