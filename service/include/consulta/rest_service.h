// The contract served by the operator's token-based REST price and deadline API, for
// customers with a contract: a token by Basic auth, then Bearer calls for price and
// deadline. Same typed interface and same records as the SOAP proxy.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "consulta/contract.h"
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
};

class RestService : public InvokableBase {
 public:
  explicit RestService(RestSettings settings);
  ~RestService() override;
  RestService(const RestService&) = delete;
  RestService& operator=(const RestService&) = delete;

  const RestSettings& Settings() const;
  CalcPrecoPrazoWSSoap& Contract() { return *this; }

  std::unique_ptr<cResultado> Invoke(const OperationDesc& operation,
                                     std::vector<ParamValue> arguments) override;

 private:
  friend class RestServiceCounters;  // what tests and benchmarks count
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace consulta
