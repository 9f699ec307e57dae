/*
 * Turns a BackendChoice into what the front ends ask. Kind names and traits come from one switch
 * per kind. The access code is sought through the environment, the store and the prompt in turn,
 * and REST settings are put together from the choice and the parts. MakeBackendService builds a
 * ServiceProxy or a RestService. ShareRestState, called before a batch, fixes the access code once
 * and puts a shared state into the parts, which later calls to MakeBackendService and
 * ListContractServices reuse. KeptContractServiceItems reads only the parts' store and never calls
 * the API.
 */
#include "consulta/backend/backend_choice.h"

#include <cstdlib>
#include <utility>

namespace consulta {

std::string_view BackendApiName(BackendApi api) {
  switch (api) {
    case BackendApi::Soap:
      return "soap";
    case BackendApi::Rest:
      return "rest";
  }
  // Reached only for a value outside the enumerators, which gets an empty name.
  return {};
}

std::optional<BackendApi> BackendApiNamed(std::string_view name) {
  // Linear search over kBackendApis with exact comparison, case included: "rest" gives Rest,
  // "REST" gives nullopt.
  for (BackendApi api : kBackendApis)
    if (BackendApiName(api) == name) return api;
  return std::nullopt;
}

namespace {

// What sets a kind apart, one row per kind.
struct KindTraits {
  bool product_list;
  bool access_code;
  bool service_description;
  bool cep_digits_only;
  bool additional_services;
  bool contract_services;
};

// No default case, so compiler warnings can report a kind missing from the switch; an out-of-range
// value falls through to the all-false traits below.
KindTraits TraitsOf(BackendApi api) {
  switch (api) {
    case BackendApi::Soap:
      return {.product_list = false,
              .access_code = false,
              .service_description = true,
              .cep_digits_only = false,
              .additional_services = false,
              .contract_services = false};
    case BackendApi::Rest:
      return {.product_list = true,
              .access_code = true,
              .service_description = false,
              .cep_digits_only = true,
              .additional_services = true,
              .contract_services = true};
  }
  return {};
}

}  // namespace

bool UsesProductList(BackendApi api) { return TraitsOf(api).product_list; }
bool UsesAccessCode(BackendApi api) { return TraitsOf(api).access_code; }
bool UsesServiceDescription(BackendApi api) { return TraitsOf(api).service_description; }
bool TakesCepDigitsOnly(BackendApi api) { return TraitsOf(api).cep_digits_only; }
bool LearnsAdditionalServices(BackendApi api) { return TraitsOf(api).additional_services; }
bool ListsContractServices(BackendApi api) { return TraitsOf(api).contract_services; }

// Each product gives one item, code then a space then name: code "03220" and name "SEDEX" give
// "03220 SEDEX", in DefaultRestProducts' order.
std::vector<std::string> DefaultRestProductItems() {
  std::vector<std::string> items;
  for (const RestProduct& product : DefaultRestProducts())
    items.push_back(product.code + " " + product.name);
  return items;
}

// Production is handled after the switch, so an out-of-range environment also gets the production
// URL; Other returns other_url as it is, even when empty.
std::string RestBaseUrl(const BackendChoice& choice) {
  switch (choice.environment) {
    case RestEnvironment::Homologation:
      return std::string(kRestHomologationUrl);
    case RestEnvironment::Other:
      return choice.other_url;
    case RestEnvironment::Production:
      break;
  }
  return std::string(kRestProductionUrl);
}

// The variable is read at each call, not once; an unset variable gives nullopt, a set but empty
// one an empty string.
EnvironmentLookup ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

// The first non-empty code wins and later sources are not called, so the prompt runs only when the
// variable and the store give nothing; an empty code from any source counts as none.
FoundAccessCode FindAccessCode(const BackendChoice& choice, const AccessCodeSources& sources) {
  FoundAccessCode found;
  if (sources.environment) {
    std::optional<std::string> code = sources.environment(kAccessCodeVariable);
    if (code && !code->empty()) {
      found.source = FoundAccessCode::Source::Environment;
      found.code = std::move(code);
      return found;
    }
  }
  const std::string base_url = RestBaseUrl(choice);
  if (sources.store) {
    StoredAccessCode stored = sources.store(base_url, choice.user);
    if (stored.status == StoredAccessCode::Status::Found && !stored.code.empty()) {
      found.source = FoundAccessCode::Source::Store;
      found.code = std::move(stored.code);
      return found;
    }
    // A store failure is recorded but does not end the search: the prompt may still give a code,
    // and the result then carries both the code and store_error.
    if (stored.status == StoredAccessCode::Status::Failed) found.store_error = stored.error;
  }
  if (sources.prompt) {
    std::optional<std::string> code = sources.prompt(base_url, choice.user);
    if (code && !code->empty()) {
      found.source = FoundAccessCode::Source::Prompt;
      found.code = std::move(code);
    }
  }
  // With no code from any source, source stays None and code stays nullopt.
  return found;
}

RestSettings MakeRestSettings(const BackendChoice& choice, std::string access_code,
                              std::vector<std::string> decimal_separators) {
  RestSettings settings;
  settings.base_url = RestBaseUrl(choice);
  settings.user = choice.user;
  settings.access_code = std::move(access_code);
  settings.postcard = choice.postcard;
  settings.contract = choice.contract;
  settings.dr = choice.dr;
  settings.decimal_separators = std::move(decimal_separators);
  return settings;
}

namespace {

// The REST settings of the choice with the parts' access code `code`, and with their token
// keeping unless a `shared` state's token client, which has its own, is the one used.
RestSettings PartsSettings(const BackendChoice& choice, const BackendParts& parts, std::string code,
                           const std::shared_ptr<RestSharedState>& shared) {
  // The base URL comes from choice.environment here, so the token keeping below is keyed by the
  // same URL the client uses.
  RestSettings settings = MakeRestSettings(choice, std::move(code), parts.decimal_separators);
  settings.kept_answers = parts.kept_answers;
  // With a shared state the token keeping is skipped, because the shared token client has its own.
  if (parts.token_keeping && !shared)
    settings.token_keeping = parts.token_keeping(settings.base_url, choice.user, choice.postcard);
  return settings;
}

}  // namespace

std::unique_ptr<CalcPrecoPrazoWSSoap> MakeBackendService(const BackendChoice& choice,
                                                         const BackendParts& parts) {
  switch (choice.api) {
    case BackendApi::Soap: {
      ProxySettings soap = parts.soap;
      // The copied transport's cancellation is replaced only when the parts have one.
      if (parts.cancellation) soap.transport.cancellation = parts.cancellation;
      auto proxy = std::make_unique<ServiceProxy>(std::move(soap), parts.shared_description);
      proxy->SetCredentialsPrompt(parts.credentials_prompt);
      proxy->SetKeptAnswers(parts.kept_answers);
      return proxy;
    }
    case BackendApi::Rest:
      break;
  }
  // The access-code source is called on every service made, and whatever it throws propagates;
  // nullopt gives a null service.
  std::optional<std::string> code = parts.access_code ? parts.access_code() : std::nullopt;
  if (!code) return nullptr;
  RestSettings settings = PartsSettings(choice, parts, std::move(*code), parts.rest_shared);
  // Assigned even when the parts' cancellation is null, unlike the SOAP branch.
  settings.transport.cancellation = parts.cancellation;
  std::shared_ptr<RestSharedState> shared = parts.rest_shared;
  // Without a shared state, a store of additional services still gets a state made for this one
  // service; with neither, RestService gets null.
  if (!shared && parts.additional_services)
    shared = MakeRestSharedState(settings, parts.additional_services);
  return std::make_unique<RestService>(std::move(settings), std::move(shared));
}

bool ShareRestState(const BackendChoice& choice, BackendParts& parts) {
  switch (choice.api) {
    case BackendApi::Soap:
      return true;
    case BackendApi::Rest:
      break;
  }
  // The code found here is captured by value in a new access_code function, so services made
  // afterwards reuse it without asking the sources again.
  std::optional<std::string> code = parts.access_code ? parts.access_code() : std::nullopt;
  if (!code) return false;
  parts.rest_shared =
      MakeRestSharedState(PartsSettings(choice, parts, *code, nullptr), parts.additional_services);
  parts.access_code = [code] { return code; };
  return true;
}

std::vector<std::string> KeptContractServiceItems(const BackendChoice& choice,
                                                  const BackendParts& parts) {
  std::vector<std::string> items;
  switch (choice.api) {
    case BackendApi::Soap:
      return items;
    case BackendApi::Rest:
      break;
  }
  // The empty access code is enough because these settings serve only to derive the base URL and
  // the account passed to the store.
  if (!parts.additional_services) return items;
  const RestSettings settings = MakeRestSettings(choice, std::string(), {});
  if (const auto kept = parts.additional_services->FindContractServices(
          settings.base_url, ContractServicesAccount(settings)))
    for (const ContractService& service : *kept)
      items.push_back(service.name.empty() ? service.code : service.code + " " + service.name);
  return items;
}

std::optional<std::vector<ContractService>> ListContractServices(const BackendChoice& choice,
                                                                 const BackendParts& parts) {
  std::optional<std::string> code = parts.access_code ? parts.access_code() : std::nullopt;
  if (!code) return std::nullopt;
  // A temporary service made only for this listing, using the parts' shared state when
  // ShareRestState set one.
  RestService service(PartsSettings(choice, parts, std::move(*code), parts.rest_shared),
                      parts.rest_shared);
  return service.ContractServices();
}

}  // namespace consulta
