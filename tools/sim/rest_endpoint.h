// The simulator's REST API without the HTTP server around it: the token by Basic auth,
// price and deadline by GET (one product) or batch POST, answered from the same tariff
// model and rules as the SOAP endpoint. Thread-safe.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "soap_endpoint.h"

namespace consulta::sim {

inline constexpr std::string_view kJsonContentType = "application/json";

// The account that may ask for tokens. The defaults are public test values.
struct RestAccount {
  std::string user = "sim";
  std::string access_code = "sim-codigo";
  std::string postcard = "0000000000";
  // The postcard's contract, its DR and the company, as the token reply states them.
  std::string contract = "9912345678";
  int dr = 20;
  std::string cnpj = "00000000000000";
};
// A postcard that gets tokens but whose contract lacks the price and deadline APIs.
inline constexpr std::string_view kPostcardWithoutApis = "9999999999";
inline constexpr std::chrono::seconds kDefaultTokenTtl{24 * 60 * 60};
// The same token is handed out again until this long before it expires.
inline constexpr std::chrono::minutes kTokenReissueMargin{30};
// Token requests answered in any one second; more get 429 with Retry-After.
inline constexpr unsigned kTokenRequestsPerSecond = 3;
// The price of the account's contract, in percent of the price without a contract.
inline constexpr int kContractPricePercent = 90;
// Items a batch may hold.
inline constexpr std::size_t kMaxBatchItems = 5;
// Services on one page of the contract's list.
inline constexpr std::size_t kContractServicesPageSize = 4;
// The note of a deadline with nothing more to say, as the operator writes it.
inline constexpr std::string_view kRoutineDeadlineNote = "Prazo calculado";

// The account from CONSULTA_SIM_USUARIO, CONSULTA_SIM_CODIGO_ACESSO and
// CONSULTA_SIM_CARTAO; each one unset keeps its default.
RestAccount RestAccountFromEnvironment();

// Query parameters of a GET, a name possibly repeated.
using QueryParams = std::multimap<std::string, std::string>;

class RestEndpoint {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `token_rate` token requests a second at most; 0 for no limit.
  RestEndpoint(
      RestAccount account, std::chrono::seconds token_ttl,
      Clock clock = [] { return std::chrono::system_clock::now(); },
      unsigned token_rate = kTokenRequestsPerSecond);

  // POST /token/v1/autentica/cartaopostagem.
  HttpAnswer Token(std::string_view authorization, std::string_view body);
  // GET /preco/v1/nacional/{product} and POST /preco/v1/nacional.
  HttpAnswer PriceGet(std::string_view authorization, std::string_view product,
                      const QueryParams& params);
  HttpAnswer PriceBatch(std::string_view authorization, std::string_view body);
  // GET /prazo/v1/nacional/{product} and POST /prazo/v1/nacional.
  HttpAnswer DeadlineGet(std::string_view authorization, std::string_view product,
                         const QueryParams& params);
  HttpAnswer DeadlineBatch(std::string_view authorization, std::string_view body);
  // GET /meucontrato/v1/empresas/{cnpj}/contratos/{contract}/cartoes/{postcard}/servicos.
  // Pages of at most kContractServicesPageSize, whatever size the query asks: the
  // contract's list spans two.
  HttpAnswer ContractServices(std::string_view authorization, std::string_view cnpj,
                              std::string_view contract, std::string_view postcard,
                              const QueryParams& params = {});
  // GET /preco/v1/servicos-adicionais/{product}.
  HttpAnswer AdditionalServices(std::string_view authorization, std::string_view product);

  // Tokens held, expired ones not yet freed included (for tests).
  std::size_t TokensHeld();

  // Token requests received so far, refused ones included (for tests).
  unsigned long TokenRequestsReceived();
  // Every token handed out so far is refused from now on (401), as after a restart or a
  // revocation; the next token request gets a new one.
  void RevokeTokens();
  // While refusing, every token request is answered 429 with Retry-After: 1.
  void RefuseTokenRequests(bool refuse);

 private:
  struct Issued {
    std::string postcard;
    std::chrono::system_clock::time_point expires;
  };
  HttpAnswer TooManyTokenRequests() const;
  // The postcard of a valid Bearer token, or the 401 / 403 answer in `refusal`.
  std::optional<std::string> Authorize(std::string_view authorization, HttpAnswer& refusal);

  RestAccount account_;
  std::chrono::seconds token_ttl_;
  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, Issued> tokens_;
  std::map<std::string, std::string> current_;  // postcard -> its current token
  unsigned token_rate_;
  std::deque<std::chrono::system_clock::time_point> token_requests_;  // within the last second
  unsigned long long issued_ = 0;
  bool refuse_token_requests_ = false;
  unsigned long token_requests_received_ = 0;
};

}  // namespace consulta::sim
