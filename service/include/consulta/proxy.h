// The service proxy (HR1): owns the HTTP transport, the loaded service description and
// the reply decoder, and implements CalcPrecoPrazoWSSoap. One proxy serves one call at
// a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/credentials_prompt.h"
#include "consulta/http_transport.h"

namespace consulta {

struct ProxySettings {
  std::string WSDLLocation;
  std::string Service = "CalcPrecoPrazoWS";
  std::string Port = "CalcPrecoPrazoWSSoap";
  std::string URL;  // empty: the endpoint comes from the description
  TransportSettings transport;
};

// The settings of an installation: WSDLLocation on the installation's host.
ProxySettings InstallationProxySettings();

class ServiceProxy : public InvokableBase {
 public:
  explicit ServiceProxy(ProxySettings settings);
  ~ServiceProxy() override;

  void SetCredentialsPrompt(CredentialsPrompt* prompt);  // not owned; may be null
  const ProxySettings& Settings() const;

  // The contract, with the registered invocation style applied.
  CalcPrecoPrazoWSSoap& Contract() { return *this; }

  std::unique_ptr<cResultado> Invoke(const OperationDesc& operation,
                                     std::vector<ParamValue> arguments) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace consulta
