// The REST back end's choices where the operator's documents disagree or say nothing
// firm, kept in one place so that each is one line to change.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace consulta::rest {

// Largest reply body taken in, for every call alike (the token, price, deadline, the
// lists and the bodies of failed calls): real replies are a few KB.
inline constexpr std::size_t kMaxReplyBytes = 1024 * 1024;
// Deepest nesting and most values a reply may hold before it is read at all. Real
// replies nest three levels, and the largest (a contract's list of 500 services) holds
// about 2000 values; within these bounds reading any reply adds a few MB at most,
// whatever its shape.
inline constexpr int kMaxJsonDepth = 32;
inline constexpr std::size_t kMaxJsonValues = 16384;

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
// The token API hands out the token already held until 30 minutes before its expiry:
// once it has done so, that token is kept until this close to its expiry.
inline constexpr std::chrono::minutes kReusedTokenMargin{5};
// A token that arrives already inside the renewal margin (or expired, by this machine's
// clock) is used as it is, and a refused token request is the answer for every caller,
// until this long after the request.
inline constexpr std::chrono::seconds kTokenRequestSpacing{30};
// Longest wait that a 429 reply's Retry-After may ask for before the one retry, and the
// wait when it names none.
inline constexpr std::chrono::seconds kMaxRetryAfter{5};
inline constexpr std::chrono::seconds kDefaultRetryAfter{1};
// Offset of an expiry time whose reply gives none (the operator's local time).
inline constexpr std::string_view kDefaultZoneOffset = "-03:00";

inline constexpr std::string_view kSedexDeclaredValue = "019";
inline constexpr std::string_view kPacDeclaredValue = "064";
inline constexpr std::string_view kMiniEnviosDeclaredValue = "065";
// The codes of additional services that declare a value, whichever product takes them.
inline constexpr std::string_view kDeclaredValueServices[] = {
    kSedexDeclaredValue, kPacDeclaredValue, kMiniEnviosDeclaredValue};

// What a product takes when the API's list of its additional services
// (/preco/v1/servicos-adicionais/{product}) cannot be had: its declared-value service
// and the services it cannot go without. A product missing here takes 064 and nothing
// is added.
struct KnownProductServices {
  std::string_view product;
  std::string_view declared_value;
  std::string_view mandatory;  // "" or one code
};
inline constexpr KnownProductServices kKnownProductServices[] = {
    {"03220", kSedexDeclaredValue, ""},       // SEDEX (contract)
    {"03140", kSedexDeclaredValue, ""},       // SEDEX 12
    {"03158", kSedexDeclaredValue, ""},       // SEDEX 10
    {"03204", kSedexDeclaredValue, ""},       // SEDEX Hoje
    {"03247", kSedexDeclaredValue, "016"},    // SEDEX Reverso: reverse collection required
    {"04162", kSedexDeclaredValue, ""},       // older contract SEDEX
    {"04014", kSedexDeclaredValue, ""},       // retail SEDEX
    {"03298", kPacDeclaredValue, ""},         // PAC (contract)
    {"04669", kPacDeclaredValue, ""},         // older contract PAC
    {"04510", kPacDeclaredValue, ""},         // retail PAC
    {"04227", kMiniEnviosDeclaredValue, ""},  // Mini Envios
};
// Whether the services that a chosen service requires (requeridos) are added when the
// query leaves them out. A peer saw a required service left out priced all the same, so
// the API may not insist on them.
inline constexpr bool kAddRequiredServices = true;
// Deadline notes (msgPrazo) that say nothing beyond the deadline itself: kept out of the
// record's note. Compared ignoring case, blanks and a final ".".
inline constexpr std::string_view kRoutineDeadlineMessages[] = {"Prazo calculado"};
// sgIndicador of an additional service the product cannot go without.
inline constexpr std::string_view kMandatoryIndicator = "O";

// The pages asked of the contract's list of services: "?page=N&size=" this many, from
// page 0, every page the first names (page.totalPages) up to this many pages.
inline constexpr int kContractServicesPageSize = 500;
inline constexpr int kMaxContractServicesPages = 20;

// The codes of the API gateway (GTW-008: "Token não válido para este ambiente"): they
// speak of the token, never of a product. GTW-008 comes from an expired token as often
// as from the other environment's.
inline constexpr std::string_view kGatewayCodePrefix = "GTW-";
inline constexpr std::string_view kWrongEnvironmentCode = "GTW-008";

// The price GET also names the product as a query parameter (the OpenAPI listing marks
// it required; clients that leave it out work too).
inline constexpr bool kProductInPriceQuery = true;

// The User-Agent of every REST request: this name, "/" and the program's version.
inline constexpr std::string_view kRestUserAgentName = "consulta-prazo-rest";
inline constexpr std::string_view kReceiptNoticeService = "001";
inline constexpr std::string_view kOwnHandService = "002";

}  // namespace consulta::rest
