// The contract through the REST API: price and deadline calls with the kept token,
// merged into the records the SOAP proxy gives.
#include "consulta/rest_service.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <span>

#include "consulta/errors.h"
#include "consulta/parcel_query.h"
#include "consulta/record_errors.h"
#include "echoed_value.h"
#include "http/http_client.h"
#include "rest/calls_at_once.h"
#include "rest/rest_choices.h"
#include "rest/rest_mapping.h"
#include "rest/rest_reply_reader.h"
#include "rest/rest_service_counters.h"
#include "rest/token_client.h"

namespace consulta {

std::vector<RestProduct> DefaultRestProducts() {
  return {{"03220", "SEDEX", std::string(rest::kSedexDeclaredValue)},
          {"03298", "PAC", std::string(rest::kPacDeclaredValue)}};
}

namespace {

enum class Asked { PriceAndDeadline, Price, Deadline };

std::optional<Asked> AskedBy(std::string_view operation) {
  if (operation == "CalcPrecoPrazo") return Asked::PriceAndDeadline;
  if (operation == "CalcPreco") return Asked::Price;
  if (operation == "CalcPrazo") return Asked::Deadline;
  return std::nullopt;
}

ERestError NotOffered(std::string_view operation) {
  return ERestError(std::string(operation) +
                        " is not offered by the REST API: it answers CalcPrecoPrazo, CalcPreco "
                        "and CalcPrazo",
                    0);
}

// The item of a batch reply for a product: by its request number, else by its code.
template <typename Item>
const Item* FindItem(const std::vector<Item>& items, const rest::ParcelItem& wanted) {
  const std::string number = std::to_string(wanted.position);
  for (const auto& item : items)
    if (item.request_number == number) return &item;
  for (const auto& item : items)
    if (item.request_number.empty() && item.product == wanted.product) return &item;
  return nullptr;
}

// Whether two product codes name the same product: the API may leave out the leading
// zeros ("3220" for "03220").
bool SameProduct(std::string_view a, std::string_view b) {
  const auto significant = [](std::string_view code) {
    const std::size_t first = code.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : code.substr(first);
  };
  return significant(a) == significant(b);
}

// A record that carries only an error: what came back for the product asked is no
// answer to it.
std::unique_ptr<cServico> ErrorRecord(const rest::ParcelItem& item, const std::string& text) {
  auto record = std::make_unique<cServico>(rest::MergeRecord(item, nullptr, nullptr));
  rest::SplitItemError(text, *record);
  return record;
}

// The record of a product from its price and deadline items (either may be null); an
// item that answers for another product makes the record that error.
std::unique_ptr<cServico> RecordOf(const rest::ParcelItem& item, const rest::PriceItem* price,
                                   const rest::DeadlineItem* deadline) {
  for (const std::string* answered :
       {price ? &price->product : nullptr, deadline ? &deadline->product : nullptr})
    if (answered && !answered->empty() && !SameProduct(*answered, item.product))
      return ErrorRecord(item, "The REST API sent a reply for product " + Echoed(*answered) +
                                   ", asked " + item.product);
  return std::make_unique<cServico>(rest::MergeRecord(item, price, deadline));
}

// The transport of the REST calls: the settings' transport with replies bounded at
// rest::kMaxReplyBytes.
TransportSettings BoundedTransport(TransportSettings transport) {
  transport.max_reply_bytes = std::min(transport.max_reply_bytes, rest::kMaxReplyBytes);
  return transport;
}

// Runs one call of a service: every request it sends, the token's included, shares one
// deadline (the transport's call_timeout). Memory that runs out while a reply is read
// fails this call alone.
template <typename Action>
auto WithinOneCall(HttpClient& transport, Action action) {
  transport.BeginCall();
  const CallEnd end(transport);
  try {
    return action();
  } catch (const std::bad_alloc&) {
    throw ERestReplyError("Not enough memory to read the reply of the REST API");
  }
}

class MemoryAdditionalServicesStore : public AdditionalServicesStore {
 public:
  std::optional<ProductAdditionalServices> Find(const std::string& base_url,
                                                const std::string& product) override {
    std::lock_guard lock(mutex_);
    const auto it = kept_.find({base_url, product});
    if (it == kept_.end()) return std::nullopt;
    return it->second;
  }
  void Keep(const std::string& base_url, const std::string& product,
            const ProductAdditionalServices& services) override {
    std::lock_guard lock(mutex_);
    kept_[{base_url, product}] = services;
  }
  std::optional<std::vector<ContractService>> FindContractServices(
      const std::string& base_url, const std::string& account) override {
    std::lock_guard lock(mutex_);
    const auto it = contracts_.find({base_url, account});
    if (it == contracts_.end()) return std::nullopt;
    return it->second;
  }
  void KeepContractServices(const std::string& base_url, const std::string& account,
                            const std::vector<ContractService>& services) override {
    std::lock_guard lock(mutex_);
    contracts_[{base_url, account}] = services;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, ProductAdditionalServices> kept_;
  std::map<std::pair<std::string, std::string>, std::vector<ContractService>> contracts_;
};

bool IsItemError(const HttpResponse& response) {
  return rest::ItemErrorOf(response.status, response.body).has_value();
}
bool IsBatchItems(const HttpResponse& response) { return rest::IsItemList(response.body); }

// Whether a failed call's words carry the gateway's GTW-008, which an expired token
// brings as often as a token of the other environment.
bool IsWrongEnvironment(const HttpResponse& response) {
  return (response.status < 200 || response.status >= 300) &&
         rest::ServerWords(response.body).find(rest::kWrongEnvironmentCode) != std::string::npos;
}

}  // namespace

std::string ContractServicesAccount(const RestSettings& settings) {
  return std::to_string(settings.postcard.size()) + "|" + settings.postcard + "|" +
         settings.contract;
}

std::shared_ptr<AdditionalServicesStore> MakeMemoryAdditionalServicesStore() {
  return std::make_shared<MemoryAdditionalServicesStore>();
}

// The token is asked for on the connection of the service that needs it, within that
// service's call.
class RestSharedState {
 public:
  RestSharedState(const RestSettings& rest_settings, std::shared_ptr<AdditionalServicesStore> kept)
      : settings(rest_settings),
        tokens(settings),
        store(kept ? std::move(kept) : MakeMemoryAdditionalServicesStore()) {}

  RestSettings settings;
  rest::TokenClient tokens;
  std::shared_ptr<AdditionalServicesStore> store;
  // The codes of the contract's services once asked for: empty when the list could not
  // be had (then no product is warned about).
  std::mutex contract_mutex;
  std::optional<std::vector<std::string>> contract_codes;
  // The account's contract and DR as kept last (RestService's AccountText).
  std::mutex account_mutex;
  std::optional<std::string> account_kept;
};

std::shared_ptr<RestSharedState> MakeRestSharedState(
    const RestSettings& settings, std::shared_ptr<AdditionalServicesStore> store) {
  return std::make_shared<RestSharedState>(settings, std::move(store));
}

struct RestService::Impl {
  Impl(RestSettings rest_settings, std::shared_ptr<RestSharedState> shared_state)
      : settings(std::move(rest_settings)),
        transport(BoundedTransport(settings.transport)),
        shared(shared_state ? std::move(shared_state) : MakeRestSharedState(settings)),
        tokens(shared->tokens),
        pool(transport, BoundedTransport(settings.transport)) {}

  RestSettings settings;
  HttpClient transport;
  std::shared_ptr<RestSharedState> shared;
  rest::TokenClient& tokens;
  // The price and deadline calls of a query go at once, each on a connection of its own.
  rest::ConnectionPool pool;
  long batches = 0;
  // What a product takes when the API could not say, kept so that it is asked once.
  std::map<std::string, ProductAdditionalServices> fallbacks;
  // What each product's last price request of this service went out with.
  std::map<std::string, ProductAdditionalServices> services_sent;

  std::string Url(std::string_view target) const { return rest::ApiUrl(settings, target); }

  // What the query asks, every field checked before anything is sent.
  std::unique_ptr<cResultado> Answer(Asked asked, const ParcelQuery& query) {
    rest::Parcel parcel = asked == Asked::Deadline ? rest::MapDeadlineQuery(query)
                                                   : rest::MapPriceQuery(query, settings);
    return WithinOneCall(transport, [&] {
      if (asked == Asked::Deadline) return Query(asked, std::move(parcel), settings);
      const RestSettings effective = Effective();
      auto result = Query(asked, std::move(parcel), effective);
      if (effective.contract.empty())
        for (const auto& record : result->Servicos)
          if (record && !IsServiceErrorRecord(*record)) rest::NoteCounterPrice(*record);
      return result;
    });
  }

  // How the token client sends its requests: on the connection of the call that needs
  // the token, within that call.
  static rest::TokenClient::Send TokenSender(HttpClient& client) {
    return [&client](const HttpRequest& request) { return client.Send(request); };
  }

  // The failure of a call in words, with the server's words and advice on the
  // environment when the token's is not the one chosen.
  std::string Failure(std::string text, const HttpResponse& response) const {
    const std::string advice =
        rest::EnvironmentAdvice(settings, tokens.Held().environment,
                                rest::ServerWords(response.body), response.status == 401);
    return advice.empty() ? text : text + "; " + advice;
  }

  // One call with the token; a 401 renews the token once and repeats the call once. A
  // reply that `keep` accepts comes back whatever its status.
  HttpResponse Call(HttpRequest request, std::string_view api,
                    bool (*keep)(const HttpResponse&) = nullptr, HttpClient* client = nullptr) {
    HttpClient& via = client ? *client : transport;
    request.headers.push_back({"Accept", "application/json"});
    request.headers.push_back({"User-Agent", rest::RestUserAgent()});
    if (!request.body.empty()) request.headers.push_back({"Content-Type", "application/json"});
    const rest::TokenClient::Send send_token = TokenSender(via);
    request.headers.push_back({"Authorization", "Bearer " + tokens.Current(send_token)});
    HttpResponse response = via.Send(request);
    if (response.status == 401 || IsWrongEnvironment(response)) {
      const std::string rejected = request.headers.back().value.substr(7);
      request.headers.back().value = "Bearer " + tokens.Renew(rejected, send_token);
      response = via.Send(request);
      if (response.status == 401) {
        const std::string words = rest::ServerWords(response.body);
        const std::string advice =
            rest::EnvironmentAdvice(settings, tokens.Held().environment, words, true);
        const std::string reason = rest::LoginRefusalReason(words, response.status, advice);
        throw ELoginRejected("The REST API refused the " + std::string(api) +
                                 " call even with a new token: check the user, the access code "
                                 "and the postcard " +
                                 settings.postcard + ": " + reason,
                             response.status, reason);
      }
    }
    if (keep && keep(response)) return response;
    if (response.status == 403) {
      const std::string words = rest::ServerWords(response.body);
      throw ERestError(Failure("The " + std::string(api) + " API is not enabled for postcard " +
                                   settings.postcard + ": the contract must include it" +
                                   (words.empty() ? "" : " (" + words + ")") + " (HTTP 403)",
                               response),
                       response.status);
    }
    if (response.status < 200 || response.status >= 300)
      throw ERestError(
          Failure(rest::ErrorMessage(response.status, response.reason, response.body), response),
          response.status);
    return response;
  }

  HttpResponse Get(const std::string& target, std::string_view api,
                   bool (*keep)(const HttpResponse&) = nullptr, HttpClient* client = nullptr) {
    HttpRequest request;
    request.url = Url(target);
    return Call(std::move(request), api, keep, client);
  }

  HttpResponse Post(std::string_view target, std::string body, std::string_view api,
                    bool (*keep)(const HttpResponse&) = nullptr, HttpClient* client = nullptr) {
    HttpRequest request;
    request.method = "POST";
    request.url = Url(target);
    request.body = std::move(body);
    return Call(std::move(request), api, keep, client);
  }

  // The settings with the contract and DR of the token's postcard when none are set.
  RestSettings Effective() {
    if (!settings.contract.empty()) return settings;
    const rest::TokenReply account = tokens.CurrentReply(TokenSender(transport));
    KeepAccount(account);
    return WithAccount(account.contract, account.dr);
  }

  RestSettings WithAccount(const std::string& contract, const std::string& dr) const {
    RestSettings effective = settings;
    if (!contract.empty() && !dr.empty()) {
      effective.contract = contract;
      effective.dr = dr;
    }
    return effective;
  }

  // The key of the account's contract and DR kept for the base URL, user and postcard;
  // each part after its length.
  std::string AccountKey() const {
    std::string key = "rest-account|";
    for (const std::string* part : {&settings.base_url, &settings.user, &settings.postcard})
      key += std::to_string(part->size()) + ':' + *part + '|';
    return key;
  }

  // The contract and DR as kept: the contract's length first.
  static std::string AccountText(const std::string& contract, const std::string& dr) {
    return std::to_string(contract.size()) + ':' + contract + dr;
  }

  void KeepAccount(const rest::TokenReply& account) {
    if (!settings.kept_answers) return;
    const std::string text = AccountText(account.contract, account.dr);
    {
      std::lock_guard lock(shared->account_mutex);
      if (shared->account_kept == text) return;
      shared->account_kept = text;
    }
    settings.kept_answers->Keep(AccountKey(), text);
  }

  // The settings a price request goes out with, without asking for a token: the
  // contract and DR of the token held, else of the one kept last; nullopt when neither
  // is known.
  std::optional<RestSettings> KnownEffective() const {
    if (!settings.contract.empty()) return settings;
    const rest::TokenReply held = tokens.Held();
    if (!held.token.empty()) return WithAccount(held.contract, held.dr);
    std::optional<std::string> kept;
    {
      std::lock_guard lock(shared->account_mutex);
      kept = shared->account_kept;
    }
    if (!kept && settings.kept_answers) kept = settings.kept_answers->Find(AccountKey());
    if (!kept) return std::nullopt;
    const std::size_t colon = kept->find(':');
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(kept->data(), kept->data() + colon, length);
    if (colon == std::string::npos || error != std::errc() || end != kept->data() + colon ||
        length > kept->size() - colon - 1)
      return std::nullopt;  // not what KeepAccount wrote
    return WithAccount(kept->substr(colon + 1, length), kept->substr(colon + 1 + length));
  }

  // What the price request of each product of the query would carry, as Answer and Query
  // build it, with the parts that come from the service's answers taken as known.
  std::vector<ProductIdentity> Identity(const ParcelQuery& query) {
    rest::Parcel parcel;
    try {
      if (query.posting_date) throw NotOffered("CalcPrecoPrazoData");
      parcel = rest::MapPriceQuery(query, settings);
    } catch (const std::exception&) {
      // Nothing is sent for it.
      return IdentitiesOfOneRequest(query, UnknownIdentityPart("REST request"));
    }
    const std::optional<RestSettings> effective = KnownEffective();
    std::vector<ProductIdentity> identities;
    for (rest::ParcelItem& item : parcel.items) {
      std::optional<ProductAdditionalServices> services;
      if (const auto it = services_sent.find(item.product); it != services_sent.end())
        services = it->second;
      else
        services = shared->store->FindLast(settings.base_url, item.product);
      std::string text;
      if (!effective) {
        text = UnknownIdentityPart("contract of the token");
      } else if (!services) {
        text = UnknownIdentityPart("additional services");
      } else {
        rest::ApplyAdditionalServices(item, *services, parcel.declared_amount);
        text = rest::ItemIdentity(parcel, item, *effective);
      }
      identities.push_back({item.product, std::move(text)});
    }
    return identities;
  }

  // What the API says the product takes, else the known table's entry.
  ProductAdditionalServices AdditionalServices(const std::string& product) {
    if (auto kept = shared->store->Find(settings.base_url, product)) return *kept;
    if (const auto it = fallbacks.find(product); it != fallbacks.end()) return it->second;
    try {
      const auto items = rest::ReadAdditionalServices(
          Get("/preco/v1/servicos-adicionais/" + product, "additional services").body);
      ProductAdditionalServices services;
      for (const auto& item : items) {
        if (item.declares_value && services.declared_value.empty()) {
          services.declared_value = item.code;
          services.declared_min = item.declared_min;
          services.declared_max = item.declared_max;
        }
        if (item.mandatory) services.mandatory.push_back(item.code);
        if (!item.required.empty() || !item.excluded.empty())
          services.rules.push_back({item.code, item.required, item.excluded});
      }
      shared->store->Keep(settings.base_url, product, services);
      return services;
    } catch (const ELoginRejected&) {
      throw;
    } catch (const EAbort&) {
      throw;  // the call was cancelled: nothing learnt of the product
    } catch (const std::exception&) {
      return fallbacks[product] = rest::KnownAdditionalServices(settings, product);
    }
  }

  // Whether the contract's list is known and lacks the product; the list is asked for
  // once per shared state, and a failure to get it leaves it unknown.
  bool OutsideContract(const std::string& product) {
    std::lock_guard lock(shared->contract_mutex);
    if (!shared->contract_codes) {
      shared->contract_codes.emplace();
      try {
        for (const auto& service : KnownContractServices())
          shared->contract_codes->push_back(service.code);
      } catch (const EAbort&) {
        shared->contract_codes.reset();  // cancelled: asked again by the next call
        throw;
      } catch (const std::exception&) {
        shared->contract_codes->clear();  // unknown
      }
    }
    const auto& codes = *shared->contract_codes;
    return !codes.empty() && std::find(codes.begin(), codes.end(), product) == codes.end();
  }

  // The contract's list as kept (for a day), else as the API gives it, then kept. A
  // list longer than the pages read is no list: unknown, as a failure leaves it.
  std::vector<ContractService> KnownContractServices() {
    const std::string account = ContractServicesAccount(settings);
    if (auto kept = shared->store->FindContractServices(settings.base_url, account)) return *kept;
    rest::ContractServicesPage list = ContractServicePages();
    if (list.total_pages > rest::kMaxContractServicesPages || list.services.empty()) return {};
    shared->store->KeepContractServices(settings.base_url, account, list.services);
    return std::move(list.services);
  }

  // Every page of the contract's list, up to rest::kMaxContractServicesPages; total_pages
  // as the first page says.
  rest::ContractServicesPage ContractServicePages() {
    const rest::TokenReply account = tokens.CurrentReply(TokenSender(transport));
    const std::string contract = settings.contract.empty() ? account.contract : settings.contract;
    const std::string postcard = account.postcard.empty() ? settings.postcard : account.postcard;
    if (account.cnpj.empty() || contract.empty())
      throw ERestError(
          "The token reply names no CNPJ or contract: the contract's services cannot be listed", 0);
    const std::string target = "/meucontrato/v1/empresas/" + account.cnpj + "/contratos/" +
                               contract + "/cartoes/" + postcard + "/servicos";
    rest::ContractServicesPage list;
    for (int page = 0; page < list.total_pages && page < rest::kMaxContractServicesPages; ++page) {
      rest::ContractServicesPage got =
          rest::ReadContractServicesPage(Get(target + "?page=" + std::to_string(page) + "&size=" +
                                                 std::to_string(rest::kContractServicesPageSize),
                                             "contract services")
                                             .body);
      if (page == 0) list.total_pages = got.total_pages;
      list.services.insert(list.services.end(), std::make_move_iterator(got.services.begin()),
                           std::make_move_iterator(got.services.end()));
    }
    return list;
  }

  std::vector<ContractService> ContractServices() { return ContractServicePages().services; }

  // A warning on each priced record whose product the contract does not list (the query
  // was still sent).
  void NoteOutsideContract(const rest::Parcel& parcel, cResultado& result) {
    for (std::size_t i = 0; i < parcel.items.size() && i < result.Servicos.size(); ++i)
      if (OutsideContract(parcel.items[i].product))
        rest::NoteProductOutsideContract(*result.Servicos[i], parcel.items[i].product);
  }

  std::unique_ptr<cResultado> Query(Asked asked, rest::Parcel parcel,
                                    const RestSettings& effective) {
    const bool price = asked != Asked::Deadline;
    const bool deadline = asked != Asked::Price;
    if (price)
      for (auto& item : parcel.items) {
        const ProductAdditionalServices services = AdditionalServices(item.product);
        services_sent[item.product] = services;
        rest::ApplyAdditionalServices(item, services, parcel.declared_amount);
      }
    // An item refused before sending is its record's error; the others are asked.
    std::vector<rest::ParcelItem> refused;
    std::vector<std::size_t> refused_at;
    for (std::size_t i = 0; i < parcel.items.size(); ++i)
      if (!parcel.items[i].refusal.empty()) {
        refused_at.push_back(i);
        refused.push_back(parcel.items[i]);
      }
    std::erase_if(parcel.items, [](const rest::ParcelItem& item) { return !item.refusal.empty(); });
    auto result = parcel.items.empty() ? std::make_unique<cResultado>()
                                       : Ask(price, deadline, parcel, effective);
    for (std::size_t i = 0; i < refused.size(); ++i)
      result->Servicos.insert(result->Servicos.begin() + static_cast<std::ptrdiff_t>(refused_at[i]),
                              ErrorRecord(refused[i], refused[i].refusal));
    return result;
  }

  // The records of the items, asked by GET for one item, else by batch POSTs.
  std::unique_ptr<cResultado> Ask(bool price, bool deadline, const rest::Parcel& parcel,
                                  const RestSettings& effective) {
    auto result = std::make_unique<cResultado>();
    if (parcel.items.size() == 1) {
      const rest::ParcelItem& item = parcel.items.front();
      std::optional<rest::PriceItem> price_item;
      std::optional<rest::DeadlineItem> deadline_item;
      std::vector<std::function<HttpResponse(HttpClient&)>> calls;
      if (price)
        calls.push_back(
            [&, target = rest::PriceQueryTarget(parcel, item, effective)](HttpClient& client) {
              return Get(target, "price", IsItemError, &client);
            });
      if (deadline)
        calls.push_back([&, target = rest::DeadlineQueryTarget(parcel, item)](HttpClient& client) {
          return Get(target, "deadline", IsItemError, &client);
        });
      const std::vector<HttpResponse> replies = rest::RunAtOnce(pool, calls);
      // A business error of the product is its record's error, as in a batch.
      if (price) {
        const HttpResponse& reply = replies.front();
        if (IsItemError(reply)) {
          price_item.emplace().product = item.product;
          price_item->error = *rest::ItemErrorOf(reply.status, reply.body);
        } else {
          price_item = rest::ReadPriceItem(reply.body);
        }
      }
      if (deadline) {
        const HttpResponse& reply = replies.back();
        if (IsItemError(reply)) {
          deadline_item.emplace().product = item.product;
          deadline_item->error = *rest::ItemErrorOf(reply.status, reply.body);
        } else {
          deadline_item = rest::ReadDeadlineItem(reply.body);
        }
      }
      result->Servicos.push_back(RecordOf(item, price_item ? &*price_item : nullptr,
                                          deadline_item ? &*deadline_item : nullptr));
      if (price) NoteOutsideContract(parcel, *result);
      return result;
    }

    // Every batch's price and deadline POSTs at once, read in the order they are listed.
    struct BatchReply {
      std::vector<rest::PriceItem> prices;
      std::vector<rest::DeadlineItem> deadlines;
    };
    std::vector<std::function<BatchReply(HttpClient&)>> calls;
    const std::span<const rest::ParcelItem> items(parcel.items);
    for (std::size_t at = 0; at < items.size(); at += rest::kBatchItemLimit) {
      const auto batch = items.subspan(at, std::min(rest::kBatchItemLimit, items.size() - at));
      const std::string batch_id = std::to_string(++batches);
      if (price)
        calls.push_back([this, body = rest::PriceBatchBody(parcel, batch, effective, batch_id)](
                            HttpClient& client) {
          return BatchReply{
              rest::ReadPriceItems(
                  Post("/preco/v1/nacional", body, "price", IsBatchItems, &client).body),
              {}};
        });
      if (deadline)
        calls.push_back(
            [this, body = rest::DeadlineBatchBody(parcel, batch, batch_id)](HttpClient& client) {
              return BatchReply{
                  {},
                  rest::ReadDeadlineItems(
                      Post("/prazo/v1/nacional", body, "deadline", IsBatchItems, &client).body)};
            });
    }
    std::vector<rest::PriceItem> prices;
    std::vector<rest::DeadlineItem> deadlines;
    for (auto& reply : rest::RunAtOnce(pool, calls)) {
      prices.insert(prices.end(), reply.prices.begin(), reply.prices.end());
      deadlines.insert(deadlines.end(), reply.deadlines.begin(), reply.deadlines.end());
    }
    for (const auto& item : parcel.items) {
      const rest::PriceItem* price_item = price ? FindItem(prices, item) : nullptr;
      const rest::DeadlineItem* deadline_item = deadline ? FindItem(deadlines, item) : nullptr;
      if ((price && !price_item) || (deadline && !deadline_item)) {
        result->Servicos.push_back(
            ErrorRecord(item, "The REST API's reply has no item for product " + item.product));
        continue;
      }
      result->Servicos.push_back(RecordOf(item, price_item, deadline_item));
    }
    if (price) NoteOutsideContract(parcel, *result);
    return result;
  }
};

RestService::RestService(RestSettings settings, std::shared_ptr<RestSharedState> shared)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(shared))) {}
RestService::~RestService() = default;

const RestSettings& RestService::Settings() const { return impl_->settings; }
std::vector<ContractService> RestService::ContractServices() {
  return WithinOneCall(impl_->transport, [this] { return impl_->ContractServices(); });
}
long RestServiceCounters::TokenRequests(const RestService& service) {
  return service.impl_->tokens.Requests();
}

std::unique_ptr<cResultado> RestService::Invoke(const OperationDesc& operation,
                                                std::vector<ParamValue> arguments) {
  const std::optional<Asked> asked = AskedBy(operation.name);
  if (!asked) throw NotOffered(operation.name);
  return impl_->Answer(*asked, QueryOf(operation, arguments));
}

std::vector<ProductIdentity> RestService::QueryIdentity(const ParcelQuery& query) const {
  return impl_->Identity(query);
}

std::unique_ptr<cResultado> RestService::Quote(const ParcelQuery& query) {
  if (query.posting_date) throw NotOffered("CalcPrecoPrazoData");
  return impl_->Answer(Asked::PriceAndDeadline, query);
}

}  // namespace consulta
