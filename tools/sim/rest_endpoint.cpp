// The simulator's REST API: tokens, and price and deadline items from the tariff model.
#include "rest_endpoint.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <vector>

#include "quote.h"
#include "rest_products.h"

namespace consulta::sim {
namespace {

using nlohmann::json;

// The operator's local time, in which expiry times are written.
constexpr int kZoneOffsetMinutes = -180;
// This is the text form of kZoneOffsetMinutes (-180 minutes is -3 hours). It is returned as
// zoneOffset next to the times that LocalText writes.
constexpr std::string_view kZoneOffset = "-03:00";

// ToQuery takes only the length and width from this value, for an envelope item that sends neither
// of them.
constexpr Dimensions kSmallestEnvelope{16, 0, 11, 0};

HttpAnswer JsonAnswer(int status, const json& body) {
  try {
    return {status, std::string(kJsonContentType), body.dump(), {}};
  } catch (const json::type_error&) {
    // A text that is no UTF-8 (a parameter percent-encoded as "%FF") cannot be written
    // back: the request is refused in the API's own shape.
    return {400,
            std::string(kJsonContentType),
            json{{"msgs", {"Parâmetro com texto que não é UTF-8."}}}.dump(),
            {}};
  }
}

HttpAnswer MessageAnswer(int status, const std::string& message) {
  return JsonAnswer(status, json{{"msgs", json::array({message})}});
}

// The epoch seconds are shifted by the zone offset and then split as UTC, so the result is the
// operator's wall time whatever the host's zone is. For example, 12:00 UTC is written as 09:00.
std::string LocalText(std::chrono::system_clock::time_point when, const char* format) {
  const std::time_t local = std::chrono::system_clock::to_time_t(when) + kZoneOffsetMinutes * 60;
  std::tm parts{};
  gmtime_r(&local, &parts);
  char text[40];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

// Each character adds 6 bits to the buffer, and each time 8 or more bits are waiting, the top byte
// is emitted. Four characters, or 24 bits, give three bytes. Bits left over at the end are
// dropped, and empty input decodes to an empty string.
std::optional<std::string> Base64Decode(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else if (c == '=') {
      ++padding;
      continue;
    }
    // An unknown character is rejected, and so is any data character after a '='. Padding is
    // therefore accepted only at the end.
    if (value < 0 || padding > 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  // A count of '=' characters above two is refused; whether the padding fits the length is not
  // checked.
  if (padding > 2) return std::nullopt;
  return out;
}

// A value of a JSON item as text; numbers are written out.
std::string Text(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return "?";
}

// One product's parameters, from a GET's query or a batch item.
struct ItemInput {
  std::string product;
  std::string number;  // nuRequisicao
  std::string cep_origem, cep_destino;
  std::string grams, object_type;
  std::string length, width, height, diameter, declared_value;
  std::vector<std::string> services;
  std::string contract, dr;  // nuContrato, nuDR
};

// A missing parameter becomes empty text. The initializer order follows ItemInput's fields, with
// the services filled in below.
ItemInput FromParams(std::string_view product, const QueryParams& params) {
  const auto one = [&params](const char* name) {
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  };
  ItemInput input{std::string(product), one("nuRequisicao"), one("cepOrigem"),   one("cepDestino"),
                  one("psObjeto"),      one("tpObjeto"),     one("comprimento"), one("largura"),
                  one("altura"),        one("diametro"),     one("vlDeclarado"), {},
                  one("nuContrato"),    one("nuDR")};
  const auto [first, last] = params.equal_range("servicosAdicionais");
  for (auto it = first; it != last; ++it) {
    // Repeated parameters, or one with the codes separated by commas.
    std::string_view codes = it->second;
    // "001,019" gives two codes, and blanks are not trimmed. A trailing comma adds nothing, but a
    // leading one adds an empty code.
    while (!codes.empty()) {
      const auto comma = codes.find(',');
      input.services.emplace_back(codes.substr(0, comma));
      if (comma == std::string_view::npos) break;
      codes.remove_prefix(comma + 1);
    }
  }
  return input;
}

// A batch item; nullopt when it is not an object of texts and numbers.
std::optional<ItemInput> FromJson(const json& item) {
  if (!item.is_object()) return std::nullopt;
  ItemInput input{Text(item, "coProduto"),   Text(item, "nuRequisicao"), Text(item, "cepOrigem"),
                  Text(item, "cepDestino"),  Text(item, "psObjeto"),     Text(item, "tpObjeto"),
                  Text(item, "comprimento"), Text(item, "largura"),      Text(item, "altura"),
                  Text(item, "diametro"),    Text(item, "vlDeclarado"),  {},
                  Text(item, "nuContrato"),  Text(item, "nuDR")};
  if (const auto it = item.find("servicosAdicionais"); it != item.end() && it->is_array()) {
    // Both forms: ["001", "019"] and [{"coServAdicional": "001"}, ...].
    for (const auto& service : *it) {
      if (service.is_string())
        input.services.push_back(service.get<std::string>());
      else if (service.is_object())
        input.services.push_back(Text(service, "coServAdicional"));
    }
  }
  return input;
}

bool Has(const std::vector<std::string>& services, std::string_view code) {
  for (const auto& service : services)
    if (service == code) return true;
  return false;
}

// The SOAP service code a product is priced as; the code itself when it is not a
// contract product.
std::string ServiceCodeOf(std::string_view product) {
  const RestProductInfo* info = FindContractProduct(product);
  return std::string(info ? info->priced_as : product);
}

// "1000" grams as "1.000" kg; anything but digits stays unreadable.
std::string KilogramText(const std::string& grams) {
  if (grams.empty() || grams.size() > 9 ||
      grams.find_first_not_of("0123456789") != std::string::npos)
    return grams.empty() ? std::string("?") : grams + "?";
  const long value = std::stol(grams);
  std::string fraction = std::to_string(value % 1000);
  return std::to_string(value / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

// The input as the rules read it, or the message of a number that is no number.
std::optional<ParcelQuery> ToQuery(const ItemInput& input, std::string& error) {
  ParcelQuery query;
  query.service_codes = ServiceCodeOf(input.product);
  query.origin_cep = input.cep_origem;
  query.destination_cep = input.cep_destino;
  query.weight_kg = KilogramText(input.grams);
  // The REST object types are renumbered to the formats the rules use. Any other text, empty
  // included, gives 0.
  query.format = input.object_type == "2"   ? 1
                 : input.object_type == "3" ? 2
                 : input.object_type == "1" ? 3
                                            : 0;
  const std::pair<const std::string*, double*> numbers[] = {
      {&input.length, &query.dimensions.length},
      {&input.width, &query.dimensions.width},
      {&input.height, &query.dimensions.height},
      {&input.diameter, &query.dimensions.diameter},
      {&input.declared_value, &query.declared_value}};
  // An empty text keeps the default value. The first unreadable number stops the conversion and
  // names the text that failed.
  for (const auto& [text, value] : numbers) {
    if (text->empty()) continue;
    const auto number = ReadWireDecimal(*text);
    if (!number) {
      error = "Valor numérico inválido: '" + *text + "'.";
      return std::nullopt;
    }
    *value = *number;
  }
  // An envelope's size is no parameter of the REST API: it is taken as the smallest one
  // the rules accept, so that its weight limit still applies.
  if (query.format == static_cast<int32_t>(Format::Envelope) && input.length.empty() &&
      input.width.empty()) {
    query.dimensions.length = kSmallestEnvelope.length;
    query.dimensions.width = kSmallestEnvelope.width;
  }
  // A declared value is only charged when one of the listed additional services is a
  // declared-value code. Otherwise vlDeclarado is ignored and no fee is added.
  const bool declared =
      std::any_of(input.services.begin(), input.services.end(), IsDeclaredValueCode);
  if (!declared) query.declared_value = 0;
  query.own_hand = Has(input.services, kOwnHandCode) ? "S" : "N";
  query.receipt_notice = Has(input.services, kReceiptNoticeCode) ? "S" : "N";
  return query;
}

// Erro "010" still comes with a price and a deadline, so it is not treated as a failure.
bool Failed(const cServico& record) {
  return record.Erro != "0" && record.Erro != kNoHomeDeliveryCode;
}

// Every digit is taken in order and all separators are skipped, so "1.234,56" gives 123456. The
// result is in cents only when the text carries two decimals.
Cents CentsOf(const std::string& money) {
  Cents cents = 0;
  for (char c : money)
    if (c >= '0' && c <= '9') cents = cents * 10 + (c - '0');
  return cents;
}

// The business error of additional services that a contract product does not take, or
// of a required one left out; nullopt when they fit (or the product is none of the
// contract's, whose services are not checked).
std::optional<std::string> AddOnError(const ItemInput& input) {
  const RestProductInfo* product = FindContractProduct(input.product);
  if (!product) return std::nullopt;
  for (const auto& code : input.services)
    if (!FindAddOn(*product, code))
      return "ERP-048: Servico adicional " + code + " nao permitido para o produto " +
             input.product + ".";
  for (const auto& add_on : product->add_ons)
    if (add_on.required && !Has(input.services, add_on.code))
      return "ERP-049: Servico adicional obrigatorio nao informado (" + std::string(add_on.code) +
             ").";
  for (const auto& add_on : product->add_ons)
    if (!add_on.excludes_code.empty() && Has(input.services, add_on.code) &&
        Has(input.services, add_on.excludes_code))
      return "ERP-050: Servico adicional " + std::string(add_on.excludes_code) +
             " nao permitido com o servico " + std::string(add_on.code) + ".";
  const bool declares =
      std::any_of(input.services.begin(), input.services.end(),
                  [](const std::string& code) { return IsDeclaredValueCode(code); });
  if (declares && !input.declared_value.empty()) {
    const auto value = ReadWireDecimal(input.declared_value);
    if (value && *value > 0 && (*value < kRestMinDeclaredValue || *value > kRestMaxDeclaredValue))
      return "ERP-013: Vlr declarado nao permitido, aceito entre R$ 24,50 e R$ 10000,00";
  }
  return std::nullopt;
}

// Whether the item asks for the account's contract price; the business error of a
// contract that is not the postcard's.
std::optional<std::string> ContractError(const ItemInput& input, const RestAccount& account,
                                         bool& contract_price) {
  contract_price = false;
  if (input.contract.empty()) return std::nullopt;
  if (input.contract != account.contract || input.dr != std::to_string(account.dr))
    return "PRC-110: Contrato " + input.contract + " / DR " + input.dr +
           " nao vinculado ao cartao de postagem.";
  contract_price = true;
  return std::nullopt;
}

// A price item, with txErro when the rules refuse the input. Without a contract the
// price is the one of the counter; with the account's contract, kContractPricePercent
// of it (the additional services cost the same).
json PriceItem(const ItemInput& input, const RestAccount& account) {
  json item = {{"coProduto", input.product}, {"nuRequisicao", input.number}};
  std::string error;
  const auto query = ToQuery(input, error);
  if (!query) {
    item["txErro"] = error;
    return item;
  }
  bool contract_price = false;
  std::optional<std::string> refusal = AddOnError(input);
  if (!refusal) refusal = ContractError(input, account, contract_price);
  if (refusal) {
    item["txErro"] = *refusal;
    return item;
  }
  const cServico record = Quote(QueryKind::Price, *query).front();
  if (Failed(record)) {
    item["txErro"] = record.MsgErro;
    return item;
  }
  json additional = json::array();
  const auto add = [&](std::string_view code, std::string_view kind, const std::string& price) {
    additional.push_back(
        {{"coServAdicional", code}, {"tpServAdicional", kind}, {"pcServicoAdicional", price}});
  };
  // The additional services are listed in this order: receipt notice (AR), own hand (MP), each
  // declared-value code, and then the product's required ones, which are shown at "0,00".
  if (query->receipt_notice == "S") add(kReceiptNoticeCode, "AR", record.ValorAvisoRecebimento);
  if (query->own_hand == "S") add(kOwnHandCode, "MP", record.ValorMaoPropria);
  for (const auto& code : input.services)
    if (IsDeclaredValueCode(code) && query->declared_value > 0)
      add(code, "VD", record.ValorValorDeclarado);
  if (const RestProductInfo* product = FindContractProduct(input.product))
    for (const auto& add_on : product->add_ons)
      if (add_on.required) add(add_on.code, add_on.acronym, "0,00");
  Cents product_price = CentsOf(record.ValorSemAdicionais);
  // Multiplying by the percent, adding 50 and dividing by 100 rounds to the nearest cent, with
  // halves going up. For example, 1005 cents at 50 percent gives 503.
  if (contract_price) product_price = (product_price * kContractPricePercent + 50) / 100;
  // The additional services are taken as the difference between the totals, so the contract
  // percent lowers only the product's price.
  const Cents add_ons = CentsOf(record.Valor) - CentsOf(record.ValorSemAdicionais);
  const std::string product_text = FormatMoney(product_price);
  const double weight = ReadWeightKg(query->weight_kg).value_or(0);
  const auto format = static_cast<Format>(query->format);
  // psCobrado is in grams, rounded, so 1.2345 kg gives "1235". inPesoCubico is "S" only when the
  // dimensions make the charged weight greater than the weight that was sent.
  const double charged = ChargeableWeightKg(weight, format, query->dimensions);
  item.update({{"pcBase", product_text},
               {"pcBaseGeral", record.ValorSemAdicionais},
               {"pcReferencia", record.ValorSemAdicionais},
               {"pcProduto", product_text},
               {"pcTotalServicosAdicionais", FormatMoney(add_ons)},
               {"pcFinal", FormatMoney(product_price + add_ons)},
               {"servicoAdicional", additional},
               {"psCobrado", std::to_string(static_cast<long>(charged * 1000 + 0.5))},
               {"inPesoCubico", charged > weight ? "S" : "N"},
               {"peAdValorem", "0,7000"},
               {"vlSeguroAutomatico", "0,00"}});
  return item;
}

// A deadline item, with txErro when the rules refuse the input. A batch's items carry
// neither entregaDomiciliar nor entregaSabado nor the routine note, as the operator's do.
json DeadlineItem(const ItemInput& input, std::chrono::system_clock::time_point now,
                  bool in_batch) {
  json item = {{"coProduto", input.product}, {"nuRequisicao", input.number}};
  ParcelQuery query;
  query.service_codes = ServiceCodeOf(input.product);
  query.origin_cep = input.cep_origem;
  query.destination_cep = input.cep_destino;
  const cServico record = Quote(QueryKind::Deadline, query).front();
  if (Failed(record)) {
    item["txErro"] = record.MsgErro;
    return item;
  }
  // The days are added as 24-hour steps from `now`. The date is then written in the operator's
  // time, with the time fixed at the end of that day.
  const int days = std::atoi(record.PrazoEntrega.c_str());
  item.update(
      {{"prazoEntrega", days},
       {"dataMaxima", LocalText(now + std::chrono::hours(24) * days, "%Y-%m-%dT23:59:59")}});
  if (in_batch) {
    // A note beyond the routine one still comes (a destination without home delivery).
    if (!record.obsFim.empty()) item["msgPrazo"] = record.obsFim;
    return item;
  }
  item.update(
      {{"entregaDomiciliar", record.EntregaDomiciliar},
       {"entregaSabado", record.EntregaSabado},
       {"entregaDomingo", "N"},
       {"msgPrazo", record.obsFim.empty() ? std::string(kRoutineDeadlineNote) : record.obsFim}});
  return item;
}

// The items of a batch body under `list`, or the 400 answer in `refusal`.
std::optional<std::vector<ItemInput>> BatchItems(std::string_view body, const char* list,
                                                 HttpAnswer& refusal) {
  const json batch = json::parse(body, nullptr, false);
  if (!batch.is_object() || !batch.contains(list) || !batch[list].is_array()) {
    refusal =
        MessageAnswer(400, std::string("O corpo deve ser um lote com a lista '") + list + "'.");
    return std::nullopt;
  }
  const json& entries = batch[list];
  if (entries.empty() || entries.size() > kMaxBatchItems) {
    refusal =
        MessageAnswer(400, "O lote deve ter de 1 a " + std::to_string(kMaxBatchItems) + " itens.");
    return std::nullopt;
  }
  std::vector<ItemInput> items;
  for (const auto& entry : entries) {
    auto item = FromJson(entry);
    if (!item) {
      refusal = MessageAnswer(400, "Item do lote inválido.");
      return std::nullopt;
    }
    items.push_back(std::move(*item));
  }
  return items;
}

// The answers to the items of a batch under `list`, in their order: 200 when every item
// is fine, 206 when some carry an error; 400 for a body that is no such batch.
HttpAnswer BatchAnswer(std::string_view body, const char* list,
                       const std::function<json(const ItemInput&)>& answer) {
  // An item counts as an error only through its txErro key, and every item is still answered. For
  // example, one bad item out of three gives 206 with all three answers.
  HttpAnswer refusal;
  const auto items = BatchItems(body, list, refusal);
  if (!items) return refusal;
  json answers = json::array();
  bool errors = false;
  for (const auto& item : *items) {
    answers.push_back(answer(item));
    errors = errors || answers.back().contains("txErro");
  }
  return JsonAnswer(errors ? 206 : 200, answers);
}

// A GET answers its one item, or 400 with the item's error.
HttpAnswer SingleAnswer(const json& item) {
  if (item.contains("txErro")) return MessageAnswer(400, item["txErro"].get<std::string>());
  return JsonAnswer(200, item);
}

}  // namespace

// An unset variable leaves that field at its default. The other fields of the account are not read
// here.
RestAccount RestAccountFromEnvironment() {
  RestAccount account;
  const std::pair<const char*, std::string*> variables[] = {
      {"CONSULTA_SIM_USUARIO", &account.user},
      {"CONSULTA_SIM_CODIGO_ACESSO", &account.access_code},
      {"CONSULTA_SIM_CARTAO", &account.postcard}};
  for (const auto& [name, value] : variables)
    if (const char* text = std::getenv(name)) *value = text;
  return account;
}

// The answer to a token request over the limit.
HttpAnswer RestEndpoint::TooManyTokenRequests() const {
  HttpAnswer answer = MessageAnswer(
      429, "Limite de " + std::to_string(token_rate_ > 0 ? token_rate_ : kTokenRequestsPerSecond) +
               " requisições por segundo excedido. Tente novamente em instantes.");
  answer.headers.emplace_back("Retry-After", "1");
  return answer;
}

RestEndpoint::RestEndpoint(RestAccount account, std::chrono::seconds token_ttl, Clock clock,
                           unsigned token_rate)
    : account_(std::move(account)),
      token_ttl_(token_ttl),
      clock_(std::move(clock)),
      token_rate_(token_rate) {}

// The steps run in a fixed order. The request is counted and the refusal switch is checked first,
// then the rate window, then the credentials, the body and the postcard. Requests refused by the
// switch take no slot in the window.
HttpAnswer RestEndpoint::Token(std::string_view authorization, std::string_view body) {
  {
    std::lock_guard lock(mutex_);
    ++token_requests_received_;
    if (refuse_token_requests_) return TooManyTokenRequests();
  }
  if (token_rate_ > 0) {
    // Every request counts, refused ones too, as the operator's gateway counts them.
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    // The window slides and keeps the requests of the last second. For example, at a rate of 2,
    // with requests at 0.0 s and 0.3 s, a request at 0.5 s is refused, but one at 1.0 s passes
    // because the request at 0.0 s is dropped.
    while (!token_requests_.empty() && token_requests_.front() <= now - std::chrono::seconds(1))
      token_requests_.pop_front();
    // A request is recorded before its credentials are checked, so a request later refused with
    // 401 still fills a slot.
    if (token_requests_.size() >= token_rate_) return TooManyTokenRequests();
    token_requests_.push_back(now);
  }
  constexpr std::string_view kBasic = "Basic ";
  std::optional<std::string> pair;
  if (authorization.substr(0, kBasic.size()) == kBasic)
    pair = Base64Decode(authorization.substr(kBasic.size()));
  // The decoded text must be exactly the user, a colon and the access code. A missing "Basic "
  // prefix or a bad encoding is answered the same way.
  if (!pair || *pair != account_.user + ":" + account_.access_code)
    return MessageAnswer(401, "Usuário ou código de acesso inválido.");
  const json request = json::parse(body, nullptr, false);
  if (!request.is_object() || Text(request, "numero").empty())
    return MessageAnswer(400, "Informe o número do cartão de postagem.");
  const std::string postcard = Text(request, "numero");
  // Only the account's postcard and kPostcardWithoutApis can get a token. The second gets one, but
  // Authorize refuses it with 403.
  if (postcard != account_.postcard && postcard != kPostcardWithoutApis)
    return MessageAnswer(401, "Cartão de postagem " + postcard + " não pertence ao usuário.");

  std::lock_guard lock(mutex_);
  const auto now = clock_();
  std::string token;
  // The postcard's current token is given again while it still has more than kTokenReissueMargin
  // to live. Otherwise a new token is minted, and the old one stays valid until it expires.
  if (const auto it = current_.find(postcard); it != current_.end()) {
    const auto issued = tokens_.find(it->second);
    if (issued != tokens_.end() && now + kTokenReissueMargin < issued->second.expires)
      token = it->second;
  }
  if (token.empty()) {
    // The counter at the end of the token keeps tokens distinct even if the random parts repeat.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char text[48];
    std::snprintf(text, sizeof text, "sim.%016llx%016llx.%llu",
                  static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()), ++issued_);
    token = text;
    // Expired tokens serve nobody any more: a short token life mints one per request.
    std::erase_if(tokens_, [now](const auto& entry) { return entry.second.expires <= now; });
    tokens_[token] = {postcard, now + token_ttl_};
    current_[postcard] = token;
  }
  const Issued& issued = tokens_[token];
  // A token for kPostcardWithoutApis carries no contract and a DR of 0.
  const bool own = postcard == account_.postcard;
  return JsonAnswer(201, json{{"ambiente", "SIMULADOR"},
                              {"cnpj", account_.cnpj},
                              {"cartaoPostagem",
                               {{"numero", postcard},
                                {"contrato", own ? account_.contract : std::string()},
                                {"dr", own ? account_.dr : 0}}},
                              {"emissao", LocalText(now, "%Y-%m-%dT%H:%M:%S")},
                              {"expiraEm", LocalText(issued.expires, "%Y-%m-%dT%H:%M:%S")},
                              {"zoneOffset", kZoneOffset},
                              {"token", token}});
}

// On success the token's postcard is returned. An unknown or expired token, or an authorization
// without "Bearer ", gets 401. Expired tokens are not removed here; Token removes them when it
// mints a new one.
std::optional<std::string> RestEndpoint::Authorize(std::string_view authorization,
                                                   HttpAnswer& refusal) {
  constexpr std::string_view kBearer = "Bearer ";
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  if (authorization.substr(0, kBearer.size()) == kBearer) {
    const auto it = tokens_.find(std::string(authorization.substr(kBearer.size())));
    if (it != tokens_.end() && now < it->second.expires) {
      if (it->second.postcard == kPostcardWithoutApis) {
        refusal = MessageAnswer(403, "Acesso negado: o contrato do cartão de postagem " +
                                         it->second.postcard + " não inclui esta API.");
        return std::nullopt;
      }
      return it->second.postcard;
    }
  }
  refusal = MessageAnswer(401, "Token ausente, inválido ou expirado.");
  return std::nullopt;
}

// The token's postcard is not used here: the price is always worked out against this endpoint's
// account and its contract.
HttpAnswer RestEndpoint::PriceGet(std::string_view authorization, std::string_view product,
                                  const QueryParams& params) {
  HttpAnswer refusal;
  if (!Authorize(authorization, refusal)) return refusal;
  return SingleAnswer(PriceItem(FromParams(product, params), account_));
}

HttpAnswer RestEndpoint::DeadlineGet(std::string_view authorization, std::string_view product,
                                     const QueryParams& params) {
  HttpAnswer refusal;
  if (!Authorize(authorization, refusal)) return refusal;
  return SingleAnswer(DeadlineItem(FromParams(product, params), clock_(), false));
}

HttpAnswer RestEndpoint::PriceBatch(std::string_view authorization, std::string_view body) {
  HttpAnswer refusal;
  if (!Authorize(authorization, refusal)) return refusal;
  return BatchAnswer(body, "parametrosProduto",
                     [this](const ItemInput& item) { return PriceItem(item, account_); });
}

HttpAnswer RestEndpoint::DeadlineBatch(std::string_view authorization, std::string_view body) {
  HttpAnswer refusal;
  if (!Authorize(authorization, refusal)) return refusal;
  // The clock is read once, so every item of the batch counts its dataMaxima from the same
  // instant.
  const auto now = clock_();
  return BatchAnswer(body, "parametrosPrazo",
                     [now](const ItemInput& item) { return DeadlineItem(item, now, true); });
}

std::size_t RestEndpoint::TokensHeld() {
  std::lock_guard lock(mutex_);
  return tokens_.size();
}

unsigned long RestEndpoint::TokenRequestsReceived() {
  std::lock_guard lock(mutex_);
  return token_requests_received_;
}

// Every token stops working at once, and the next token request mints a new one. The token counter
// and the request counts are kept.
void RestEndpoint::RevokeTokens() {
  std::lock_guard lock(mutex_);
  tokens_.clear();
  current_.clear();
}

void RestEndpoint::RefuseTokenRequests(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_token_requests_ = refuse;
}

// The CNPJ and the contract must be the account's, and the postcard in the path must be the
// token's own. Any mismatch is answered 404.
HttpAnswer RestEndpoint::ContractServices(std::string_view authorization, std::string_view cnpj,
                                          std::string_view contract, std::string_view postcard,
                                          const QueryParams& params) {
  HttpAnswer refusal;
  const auto token_postcard = Authorize(authorization, refusal);
  if (!token_postcard) return refusal;
  if (cnpj != account_.cnpj || contract != account_.contract || postcard != *token_postcard)
    return MessageAnswer(404, "Contrato " + std::string(contract) + " / cartão " +
                                  std::string(postcard) + " não encontrado para a empresa.");
  std::size_t page = 0;
  if (const auto it = params.find("page"); it != params.end()) {
    const auto number = ReadWireDecimal(it->second);
    // A page must be a whole number of zero or more.
    if (!number || *number < 0 || *number != static_cast<double>(static_cast<long>(*number)))
      return MessageAnswer(400, "Parâmetro page inválido.");
    page = static_cast<std::size_t>(*number);
  }
  const auto products = ContractProducts();
  // The page count is rounded up, so 25 products at 10 per page would give 3 pages. A page past
  // the end is answered 200 with no items.
  const std::size_t pages =
      (products.size() + kContractServicesPageSize - 1) / kContractServicesPageSize;
  json items = json::array();
  for (std::size_t i = page * kContractServicesPageSize;
       i < products.size() && i < (page + 1) * kContractServicesPageSize; ++i)
    items.push_back(
        {{"codigo", products[i].code}, {"descricao", products[i].name}, {"coSegmento", "2"}});
  return JsonAnswer(200, json{{"itens", std::move(items)},
                              {"page",
                               {{"size", kContractServicesPageSize},
                                {"number", page},
                                {"totalElements", products.size()},
                                {"totalPages", pages}}}});
}

// sgIndicador is "O" for a required service and "P" for any other. Each required code is listed
// with coSubstituto set to null.
HttpAnswer RestEndpoint::AdditionalServices(std::string_view authorization,
                                            std::string_view product) {
  HttpAnswer refusal;
  if (!Authorize(authorization, refusal)) return refusal;
  const RestProductInfo* info = FindContractProduct(product);
  if (!info) return MessageAnswer(404, "Produto " + std::string(product) + " não encontrado.");
  json services = json::array();
  for (const auto& add_on : info->add_ons) {
    json required = json::array();
    if (!add_on.requires_code.empty())
      required.push_back({{"coRequerido", add_on.requires_code}, {"coSubstituto", nullptr}});
    json excluded = json::array();
    if (!add_on.excludes_code.empty()) excluded.push_back({{"coExcludente", add_on.excludes_code}});
    json service = {{"codigo", add_on.code},
                    {"nome", add_on.name},
                    {"sigla", add_on.acronym},
                    {"sgIndicador", add_on.required ? "O" : "P"},
                    {"requeridos", std::move(required)},
                    {"excludentes", std::move(excluded)}};
    // Numbers, as the operator's list gives them, on the declared-value service only.
    if (IsDeclaredValueCode(add_on.code))
      service.update(
          {{"vlMinDeclarado", kRestMinDeclaredValue}, {"vlMaxDeclarado", kRestMaxDeclaredValue}});
    services.push_back(std::move(service));
  }
  return JsonAnswer(200, services);
}

}  // namespace consulta::sim
