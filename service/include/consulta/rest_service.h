// The contract served by the operator's token-based REST price and deadline API, for
// customers with a contract: a token by Basic auth, then Bearer calls for price and
// deadline. Same typed interface and same records as the SOAP proxy.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// What the API said of a product's additional services: the code that declares its
// value and the codes it cannot go without.
struct ProductAdditionalServices {
  std::string declared_value;
  std::vector<std::string> mandatory;
};

// Where the answers of /preco/v1/servicos-adicionais/{product} are kept, by base URL and
// product. Called from several threads.
class AdditionalServicesStore {
 public:
  virtual ~AdditionalServicesStore() = default;
  virtual std::optional<ProductAdditionalServices> Find(const std::string& base_url,
                                                        const std::string& product) = 0;
  virtual void Keep(const std::string& base_url, const std::string& product,
                    const ProductAdditionalServices& services) = 0;
  // The answer kept last, however old (what a query's identity takes when the service is
  // not asked); by default Find's.
  virtual std::optional<ProductAdditionalServices> FindLast(const std::string& base_url,
                                                            const std::string& product) {
    return Find(base_url, product);
  }
};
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
