// Which back end the front ends ask and how they build it: the SOAP proxy, or the REST
// API with a contract customer's settings. The window keeps the choice in its settings
// and the command line fills it from options and variables; both find the REST access
// code and make the service here. The access code is not part of the choice: it is a
// secret, found at the first query (CONSULTA_CODIGO_ACESSO, the credential store, a
// question) and never kept in settings.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "consulta/contract.h"
#include "consulta/credentials_prompt.h"
#include "consulta/proxy.h"
#include "consulta/rest_service.h"
#include "consulta/service_description.h"

namespace consulta {

enum class BackendApi { Soap, Rest };
// Every kind, in the order the front ends offer them.
inline constexpr BackendApi kBackendApis[] = {BackendApi::Soap, BackendApi::Rest};
// The kind's name, as settings, options and the quote store write it: "soap" or "rest".
std::string_view BackendApiName(BackendApi api);
// The kind named `name`; nullopt for any other text.
std::optional<BackendApi> BackendApiNamed(std::string_view name);

// What differs by kind, read from one switch over every kind, so that the compiler names a
// new kind there.
// The services asked are the choice's products (REST), not the window's fixed list.
bool UsesProductList(BackendApi api);
// Asks with an access code (REST): its client is made when first needed, and again after
// a refused login; the code is found where the settings live.
bool UsesAccessCode(BackendApi api);
// Reads a service description (SOAP), which clients may share; its public host may be
// gone for good.
bool UsesServiceDescription(BackendApi api);
// Takes a postal code as its 8 digits only (REST).
bool TakesCepDigitsOnly(BackendApi api);
// Learns the additional services a product requires, which the quote store can keep (REST).
bool LearnsAdditionalServices(BackendApi api);
// Has a contract whose services can be listed (REST).
bool ListsContractServices(BackendApi api);
// Where the REST API is: the operator's production or homologation base, or another one.
enum class RestEnvironment { Production, Homologation, Other };

// "03220 SEDEX", "03298 PAC": the REST products offered when none are configured.
std::vector<std::string> DefaultRestProductItems();

struct BackendChoice {
  BackendApi api = BackendApi::Soap;
  RestEnvironment environment = RestEnvironment::Production;
  std::string other_url;  // the base URL when environment is Other
  std::string user;
  std::string postcard;
  std::string contract;  // optional
  std::string dr;        // optional; required with a contract
  // The products offered in REST mode: "code name", code first.
  std::vector<std::string> products = DefaultRestProductItems();

  bool operator==(const BackendChoice&) const = default;
};

// The REST API's base URL: the operator's for production and homologation, other_url
// as it is for another environment.
std::string RestBaseUrl(const BackendChoice& choice);

// An environment variable's value, nullopt when unset. Tests pass their own.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
// The process's environment.
EnvironmentLookup ProcessEnvironment();

// The variable that gives the access code, before any other source.
inline constexpr char kAccessCodeVariable[] = "CONSULTA_CODIGO_ACESSO";

// What a credential store answered when asked for an access code.
struct StoredAccessCode {
  enum class Status { Found, Missing, Failed };
  Status status = Status::Missing;
  std::string code;   // when found
  std::string error;  // the store's own description of a failure; never holds a secret
};

// Where the access code of a user at a base URL may come from, in this order. A source
// left empty is skipped.
struct AccessCodeSources {
  EnvironmentLookup environment;  // read for kAccessCodeVariable
  std::function<StoredAccessCode(const std::string& base_url, const std::string& user)> store;
  // Asks the user; nullopt when nobody can be asked or nobody answered.
  std::function<std::optional<std::string>(const std::string& base_url, const std::string& user)>
      prompt;
};

class CredentialStore;

// The access code kept in `store` for the user at the base URL: the store as a source
// of the access-code look-up.
StoredAccessCode ReadAccessCode(CredentialStore& store, std::string_view base_url,
                                std::string_view user);

struct FoundAccessCode {
  enum class Source { None, Environment, Store, Prompt };
  Source source = Source::None;
  std::optional<std::string> code;  // nullopt when no source gave a code
  // The store's own words when it failed on the way (whatever came after it).
  std::optional<std::string> store_error;
};

// The first non-empty code of the variable, the store and the prompt, for the choice's
// user at its base URL.
FoundAccessCode FindAccessCode(const BackendChoice& choice, const AccessCodeSources& sources);

// The REST client's settings for the choice, with the access code and the decimal
// separators that number texts may use.
RestSettings MakeRestSettings(const BackendChoice& choice, std::string access_code,
                              std::vector<std::string> decimal_separators);

// What a service is made of besides the choice.
struct BackendParts {
  // SOAP: the proxy's settings; a description shared with other proxies (null: the
  // proxy fetches its own); who answers the server's demand for credentials (not
  // owned; may be null).
  ProxySettings soap;
  std::shared_ptr<ServiceDescription> shared_description;
  CredentialsPrompt* credentials_prompt = nullptr;
  // REST: the access code, nullopt when there is none (asked only in REST mode; it may
  // throw instead); the decimal separators of number texts.
  std::function<std::optional<std::string>()> access_code;
  std::vector<std::string> decimal_separators = {",", "."};
  // REST: what the services made with these parts share (one token for all of them);
  // null: each service has its own.
  std::shared_ptr<RestSharedState> rest_shared;
  // REST: where the products' additional services are kept between runs (the front ends
  // make it over their quote store); null: in memory, for the run.
  std::shared_ptr<AdditionalServicesStore> additional_services;
  // Where the parts of a query's identity that come from a service's answer are kept
  // between runs (the endpoint a SOAP description names, the contract a REST token
  // names): the front ends make it over their quote store; null: nowhere.
  std::shared_ptr<KeptAnswers> kept_answers;
  // REST: where the token of a user's postcard at a base URL is kept between runs; empty
  // (or giving empty functions): nowhere, a token per run.
  std::function<TokenKeeping(const std::string& base_url, const std::string& user,
                             const std::string& postcard)>
      token_keeping;
  // SOAP and REST: stops the transfers of the services made with these parts when set
  // (their calls fail with EAbort); null: never.
  std::shared_ptr<const CallCancellation> cancellation;
};

class FallbackCredentialStore;

// What a front end has for its back ends besides the choice.
struct BackendSources {
  ProxySettings soap;
  CredentialsPrompt* credentials_prompt = nullptr;  // not owned; may be null
  // REST: the access code, nullopt when there is none (it may throw instead).
  std::function<std::optional<std::string>()> access_code;
  // REST: the store that keeps the token beside the access code, opened at the first
  // use; empty: the token is kept nowhere.
  std::function<std::shared_ptr<FallbackCredentialStore>()> credential_store;
  std::vector<std::string> decimal_separators = {",", "."};
  std::shared_ptr<AdditionalServicesStore> additional_services;  // null: in memory
  std::shared_ptr<KeptAnswers> kept_answers;                     // null: nowhere
};

// The parts of the back ends of a front end: the one place where they are put together.
BackendParts MakeBackendParts(BackendSources sources);

// For a batch: makes the REST services made with `parts` from now on share one token
// client and the parts' store of the products' additional services (else one memory of
// them), with the access code found once. Nothing to do in SOAP mode (true); false when
// there is no access code.
bool ShareRestState(const BackendChoice& choice, BackendParts& parts);

// The services of the contract of the choice's postcard, as the REST API lists them;
// nullopt when there is no access code. Throws what the REST client throws.
std::optional<std::vector<ContractService>> ListContractServices(const BackendChoice& choice,
                                                                 const BackendParts& parts);

// "code name" for each service of the contract's list ("03140 SEDEX 12 CONTRATO AG"),
// as the parts' store keeps it for the choice's account; empty when it keeps none, in
// SOAP mode and without a store. Asks nothing of the API.
std::vector<std::string> KeptContractServiceItems(const BackendChoice& choice,
                                                  const BackendParts& parts);

// The contract's implementation for the choice: a ServiceProxy for SOAP, a RestService
// for REST (with the parts' additional services store when it shares no state). Null in
// REST mode when there is no access code.
std::unique_ptr<CalcPrecoPrazoWSSoap> MakeBackendService(const BackendChoice& choice,
                                                         const BackendParts& parts);

}  // namespace consulta
