// The contract through the REST API: price and deadline calls with the kept token,
// merged into the records the SOAP proxy gives.
#include "consulta/rest_service.h"

#include <algorithm>
#include <map>
#include <span>

#include "consulta/errors.h"
#include "consulta/parcel_query.h"
#include "http/http_client.h"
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

}  // namespace

struct RestService::Impl {
  explicit Impl(RestSettings rest_settings)
      : settings(std::move(rest_settings)),
        transport(settings.transport),
        tokens(settings, [this](const HttpRequest& request) { return transport.Send(request); }) {}

  RestSettings settings;
  HttpClient transport;
  rest::TokenClient tokens;
  long batches = 0;

  std::string Url(std::string_view target) const { return rest::ApiUrl(settings, target); }

  // One call with the token; a 401 renews the token once and repeats the call once.
  HttpResponse Call(HttpRequest request, std::string_view api) {
    request.headers.push_back({"Accept", "application/json"});
    if (!request.body.empty()) request.headers.push_back({"Content-Type", "application/json"});
    request.headers.push_back({"Authorization", "Bearer " + tokens.Current()});
    HttpResponse response = transport.Send(request);
    if (response.status == 401) {
      const std::string rejected = request.headers.back().value.substr(7);
      request.headers.back().value = "Bearer " + tokens.Renew(rejected);
      response = transport.Send(request);
      if (response.status == 401)
        throw ELoginRejected("The REST API refused the " + std::string(api) +
                                 " call even with a new token: check the user, the access "
                                 "code and the postcard " +
                                 settings.postcard + " (HTTP 401)",
                             response.status);
    }
    if (response.status == 403)
      throw ERestError("The " + std::string(api) + " API is not enabled for postcard " +
                           settings.postcard + ": the contract must include it (HTTP 403)",
                       response.status);
    if (response.status < 200 || response.status >= 300)
      throw ERestError(rest::ErrorMessage(response.status, response.reason, response.body),
                       response.status);
    return response;
  }

  HttpResponse Get(const std::string& target, std::string_view api) {
    HttpRequest request;
    request.url = Url(target);
    return Call(std::move(request), api);
  }

  HttpResponse Post(std::string_view target, std::string body, std::string_view api) {
    HttpRequest request;
    request.method = "POST";
    request.url = Url(target);
    request.body = std::move(body);
    return Call(std::move(request), api);
  }

  std::unique_ptr<cResultado> Query(Asked asked, const rest::Parcel& parcel) {
    const bool price = asked != Asked::Deadline;
    const bool deadline = asked != Asked::Price;
    auto result = std::make_unique<cResultado>();
    if (parcel.items.size() == 1) {
      const rest::ParcelItem& item = parcel.items.front();
      std::optional<rest::PriceItem> price_item;
      std::optional<rest::DeadlineItem> deadline_item;
      if (price)
        price_item =
            rest::ReadPriceItem(Get(rest::PriceQueryTarget(parcel, item, settings), "price").body);
      if (deadline)
        deadline_item =
            rest::ReadDeadlineItem(Get(rest::DeadlineQueryTarget(parcel, item), "deadline").body);
      result->Servicos.push_back(std::make_unique<cServico>(rest::MergeRecord(
          item, price_item ? &*price_item : nullptr, deadline_item ? &*deadline_item : nullptr)));
      return result;
    }

    std::vector<rest::PriceItem> prices;
    std::vector<rest::DeadlineItem> deadlines;
    const std::span<const rest::ParcelItem> items(parcel.items);
    for (std::size_t at = 0; at < items.size(); at += rest::kBatchItemLimit) {
      const auto batch = items.subspan(at, std::min(rest::kBatchItemLimit, items.size() - at));
      const std::string batch_id = std::to_string(++batches);
      if (price) {
        auto read = rest::ReadPriceItems(
            Post("/preco/v1/nacional", rest::PriceBatchBody(parcel, batch, settings, batch_id),
                 "price")
                .body);
        prices.insert(prices.end(), read.begin(), read.end());
      }
      if (deadline) {
        auto read = rest::ReadDeadlineItems(
            Post("/prazo/v1/nacional", rest::DeadlineBatchBody(parcel, batch, batch_id), "deadline")
                .body);
        deadlines.insert(deadlines.end(), read.begin(), read.end());
      }
    }
    for (const auto& item : parcel.items) {
      const rest::PriceItem* price_item = price ? FindItem(prices, item) : nullptr;
      const rest::DeadlineItem* deadline_item = deadline ? FindItem(deadlines, item) : nullptr;
      if ((price && !price_item) || (deadline && !deadline_item)) {
        auto record = std::make_unique<cServico>(rest::MergeRecord(item, nullptr, nullptr));
        rest::SplitItemError("The REST API's reply has no item for product " + item.product,
                             *record);
        result->Servicos.push_back(std::move(record));
        continue;
      }
      result->Servicos.push_back(
          std::make_unique<cServico>(rest::MergeRecord(item, price_item, deadline_item)));
    }
    return result;
  }
};

RestService::RestService(RestSettings settings)
    : impl_(std::make_unique<Impl>(std::move(settings))) {}
RestService::~RestService() = default;

const RestSettings& RestService::Settings() const { return impl_->settings; }
long RestServiceCounters::TokenRequests(const RestService& service) {
  return service.impl_->tokens.Requests();
}

std::unique_ptr<cResultado> RestService::Invoke(const OperationDesc& operation,
                                                std::vector<ParamValue> arguments) {
  const std::optional<Asked> asked = AskedBy(operation.name);
  if (!asked)
    throw ERestError(std::string(operation.name) +
                         " is not offered by the REST API: it answers CalcPrecoPrazo, CalcPreco "
                         "and CalcPrazo",
                     0);
  // Every argument is checked before anything is sent.
  const ParcelQuery query = QueryOf(operation, arguments);
  const rest::Parcel parcel = *asked == Asked::Deadline
                                  ? rest::MapDeadlineQuery(query)
                                  : rest::MapPriceQuery(query, impl_->settings);
  return impl_->Query(*asked, parcel);
}

}  // namespace consulta
