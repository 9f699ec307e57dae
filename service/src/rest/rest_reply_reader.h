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

#include "consulta/rest_service.h"

namespace consulta::rest {

struct TokenReply {
  std::string token;
  std::chrono::system_clock::time_point expires;
  std::string environment;  // ambiente: "PRODUCAO", "HOMOLOGACAO"
  std::string cnpj;
  std::string postcard;  // cartaoPostagem.numero
  std::string contract;  // cartaoPostagem.contrato
  std::string dr;        // cartaoPostagem.dr
};

// One additional service a product takes (/preco/v1/servicos-adicionais/{product}).
struct AdditionalServiceItem {
  std::string code;             // codigo
  bool mandatory = false;       // sgIndicador "O"
  bool declares_value = false;  // a declared-value service (vlMaxDeclarado given)
  // requeridos[]: coRequerido and coSubstituto ("" for none); excludentes[]: coExcludente.
  std::vector<std::pair<std::string, std::string>> required;
  std::vector<std::string> excluded;
  // vlMinDeclarado, vlMaxDeclarado in reais, numbers or money texts ("24,50").
  std::optional<double> declared_min;
  std::optional<double> declared_max;
};

// One page of the contract's services and the number of pages (page.totalPages; 1
// when the reply does not say).
struct ContractServicesPage {
  std::vector<ContractService> services;
  int total_pages = 1;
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
  std::string latest_date;     // dataMaxima, "2026-10-06T23:59:59"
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

// The list of additional services of a product; the contract's services (itens[]).
std::vector<AdditionalServiceItem> ReadAdditionalServices(std::string_view body);
std::vector<ContractService> ReadContractServices(std::string_view body);
ContractServicesPage ReadContractServicesPage(std::string_view body);

// The server's own words in a failed call's body: a MessageResponse's msgs (or
// mensagens) joined with "; ", else its mensagem, message, msg, txErro or causa; empty
// when it has none. Never throws.
std::string ServerWords(std::string_view body);
// The words of a failed call: the server's words, else the status message (the reply's
// reason phrase), then " (HTTP N)". Never throws.
std::string ErrorMessage(long status, std::string_view reason, std::string_view body);
// The length of a business code at the start of the text when ": " follows it, else 0:
// 2 to 6 capitals, then one or more groups of "-" and digits ("ERP-049", "PPN-145-5").
std::size_t ErrorCodeLength(std::string_view text);
// Whether the text starts with a code of the API gateway (GTW-008: "Token não válido
// para este ambiente"), which speaks of the token, not of a product.
bool IsGatewayError(std::string_view text);
// A 400 or 422 whose words start with a business code ("ERP-049: ..."): those words,
// which belong to the product's record; nullopt for any other reply, a gateway code's
// included.
std::optional<std::string> ItemErrorOf(long status, std::string_view body);
// A non-2xx batch reply whose body is still the list of items.
bool IsItemList(std::string_view body);

// An expiry time "YYYY-MM-DDTHH:MM:SS[.fff]" read as local time at the offset
// ("-03:00", "+0530", "Z"; an offset written in the time itself wins); nullopt when
// either is malformed.
std::optional<std::chrono::system_clock::time_point> ReadExpiry(std::string_view local_time,
                                                                std::string_view zone_offset);

}  // namespace consulta::rest
