// Decoding of the REST API's JSON replies: the token, price and deadline items, and the
// error texts of failed calls. Anything that is not JSON or lacks the documented shape
// raises ERestReplyError.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace consulta::rest {

struct TokenReply {
  std::string token;
  std::chrono::system_clock::time_point expires;
};

// One product's price. Texts as the API sends them (money with a decimal comma).
struct PriceItem {
  std::string product;                                          // coProduto
  std::string request_number;                                   // nuRequisicao
  std::string final_price;                                      // pcFinal
  std::string product_price;                                    // pcProduto
  std::vector<std::pair<std::string, std::string>> additional;  // coServAdicional, price
  std::string error;                                            // txErro
};

// One product's deadline.
struct DeadlineItem {
  std::string product;         // coProduto
  std::string request_number;  // nuRequisicao
  std::string days;            // prazoEntrega
  std::string home_delivery;   // entregaDomiciliar
  std::string saturday;        // entregaSabado
  std::string message;         // msgPrazo
  std::string error;           // txErro
};

TokenReply ReadTokenReply(std::string_view body);
// The reply of a GET: one object.
PriceItem ReadPriceItem(std::string_view body);
DeadlineItem ReadDeadlineItem(std::string_view body);
// The reply of a batch POST: an array of objects.
std::vector<PriceItem> ReadPriceItems(std::string_view body);
std::vector<DeadlineItem> ReadDeadlineItems(std::string_view body);

// The words of a failed call: a MessageResponse's msgs joined with "; ", else the
// status message (the reply's reason phrase), then " (HTTP N)". Never throws.
std::string ErrorMessage(long status, std::string_view reason, std::string_view body);

// An expiry time "YYYY-MM-DDTHH:MM:SS[.fff]" read as local time at the offset
// ("-03:00", "+0530", "Z"; an offset written in the time itself wins); nullopt when
// either is malformed.
std::optional<std::chrono::system_clock::time_point> ReadExpiry(std::string_view local_time,
                                                                std::string_view zone_offset);

}  // namespace consulta::rest
