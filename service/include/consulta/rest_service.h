// The contract served by the operator's token-based REST price and deadline API, for
// customers with a contract: a token by Basic auth, then Bearer calls for price and
// deadline. Same typed interface and same records as the SOAP proxy.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "consulta/contract.h"
#include "consulta/quote_source.h"
#include "consulta/transport_settings.h"

namespace consulta {

inline constexpr std::string_view kRestProductionUrl = "https://api.correios.com.br";
inline constexpr std::string_view kRestHomologationUrl = "https://apihom.correios.com.br";

// A contract product: its 5-digit code (leading zeros kept), its name, and the code of
// the additional service that declares its value ("019" or "064").
struct RestProduct {
  std::string code;
  std::string name;
  std::string declared_value_service;
};

// 03220 "SEDEX" (019) and 03298 "PAC" (064).
std::vector<RestProduct> DefaultRestProducts();

// Where the token is kept between runs (the system's credential store), already bound to
// the settings' user, postcard and base URL: read gives the kept text (nullopt when there
// is none), write replaces it, remove drops it. The text holds the token: it is a secret.
// Functions left empty keep nothing, and each token is asked for by the run that needs it.
// The token client calls them holding no lock of its own; write and remove should hand
// their work over rather than wait for it (they are called on the way of a REST call).
struct TokenKeeping {
  std::function<std::optional<std::string>()> read;
  std::function<void(const std::string& kept)> write;
  std::function<void()> remove;
};

struct RestSettings {
  std::string base_url = std::string(kRestProductionUrl);
  std::string user;
  std::string access_code;  // a secret: never logged, shown or put in a message
  std::string postcard;
  std::string contract;  // optional
  std::string dr;        // optional; required when a contract is given
  // Decimal separators accepted in number texts (the weight); a text holding two
  // different ones is refused.
  std::vector<std::string> decimal_separators = {",", "."};
  std::vector<RestProduct> products = DefaultRestProducts();
  TransportSettings transport;
  TokenKeeping token_keeping;
  // Where the contract and DR that the token names (when the settings give none) are kept
  // between runs, so that a query's identity is known before a token is asked for again.
  // Null: only this run's token tells them.
  std::shared_ptr<KeptAnswers> kept_answers;
};

// A service of the customer's contract (/meucontrato/.../servicos): its 5-digit code,
// its name and segment.
struct ContractService {
  std::string code;     // codigo
  std::string name;     // descricao
  std::string segment;  // coSegmento
};

// What an additional service asks of the others sent beside it: each code it requires
// (requeridos[].coRequerido), with the code that may stand in for it ("" for none;
// coSubstituto), and the codes it cannot go with (excludentes[].coExcludente).
struct AdditionalServiceRule {
  std::string code;
  std::vector<std::pair<std::string, std::string>> required;  // code, substitute
  std::vector<std::string> excluded;
  bool operator==(const AdditionalServiceRule&) const = default;
};

// What the API said of a product's additional services: the code that declares its
// value, the codes it cannot go without, the rules of those that require or exclude
// others, and the range of a declared value (vlMinDeclarado, vlMaxDeclarado, in reais)
// when the list gives it.
struct ProductAdditionalServices {
  std::string declared_value;
  std::vector<std::string> mandatory;
  std::vector<AdditionalServiceRule> rules = {};
  std::optional<double> declared_min = {};
  std::optional<double> declared_max = {};
  bool operator==(const ProductAdditionalServices&) const = default;
};

// Where the answers of /preco/v1/servicos-adicionais/{product} are kept, by base URL and
// product, and the contract's list of services, by base URL and account
// (ContractServicesAccount). Called from several threads. A store that keeps no
// contract's list leaves the last two as they are.
class AdditionalServicesStore {
 public:
  virtual ~AdditionalServicesStore() = default;
  virtual std::optional<ProductAdditionalServices> Find(const std::string& base_url,
                                                        const std::string& product) = 0;
  virtual void Keep(const std::string& base_url, const std::string& product,
                    const ProductAdditionalServices& services) = 0;
  virtual std::optional<std::vector<ContractService>> FindContractServices(
      const std::string& /*base_url*/, const std::string& /*account*/) {
    return std::nullopt;
  }
  virtual void KeepContractServices(const std::string& /*base_url*/, const std::string& /*account*/,
                                    const std::vector<ContractService>& /*services*/) {}
  // The answer kept last, however old (what a query's identity takes when the service is
  // not asked); by default Find's.
  virtual std::optional<ProductAdditionalServices> FindLast(const std::string& base_url,
                                                            const std::string& product) {
    return Find(base_url, product);
  }
};
// What names the contract's list of the settings among the kept ones: the postcard and
// the contract the settings name (none: the token's).
std::string ContractServicesAccount(const RestSettings& settings);
// A store that keeps the answers in memory for the life of the run.
std::shared_ptr<AdditionalServicesStore> MakeMemoryAdditionalServicesStore();

// What several RestServices of one run share: one token (one token request at a time,
// whatever the number of threads) and the additional services store. Made from the
// settings the services are made with.
class RestSharedState;
std::shared_ptr<RestSharedState> MakeRestSharedState(
    const RestSettings& settings, std::shared_ptr<AdditionalServicesStore> store = nullptr);

// A typed query is asked as it is (QuoteSource); the contract's positional operations
// are read back into one first.
class RestService : public InvokableBase, public QuoteSource {
 public:
  // Alone, or sharing the token and the store of `shared` with other services.
  explicit RestService(RestSettings settings, std::shared_ptr<RestSharedState> shared = nullptr);
  ~RestService() override;
  RestService(const RestService&) = delete;
  RestService& operator=(const RestService&) = delete;

  const RestSettings& Settings() const;
  CalcPrecoPrazoWSSoap& Contract() { return *this; }

  // The services of the contract of the token's postcard, as the API lists them.
  std::vector<ContractService> ContractServices();

  std::unique_ptr<cResultado> Invoke(const OperationDesc& operation,
                                     std::vector<ParamValue> arguments) override;
  // CalcPrecoPrazo for the query; a posting date is refused as CalcPrecoPrazoData is.
  std::unique_ptr<cResultado> Quote(const ParcelQuery& query) override;
  // Per product, its price request as it goes out (rest::ItemIdentity). The contract and
  // DR the token names and the additional services the API listed are this run's, else
  // the ones kept last; a part known from neither makes an identity no other request has.
  std::vector<ProductIdentity> QueryIdentity(const ParcelQuery& query) const override;

 private:
  friend class RestServiceCounters;  // what tests and benchmarks count
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace consulta
