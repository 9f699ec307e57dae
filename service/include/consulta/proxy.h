// The service proxy (HR1): owns the HTTP transport, the loaded service description and
// the reply decoder, and implements CalcPrecoPrazoWSSoap. One proxy serves one call at
// a time; proxies that call side by side (one per thread, each on a connection of its
// own) may share one description, loaded once for all of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/credentials_prompt.h"
#include "consulta/quote_source.h"
#include "consulta/service_description.h"
#include "consulta/transport_settings.h"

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

// A description at settings.WSDLLocation, fetched through a transport of its own (with
// settings.transport), for proxies to share. Safe to use from several threads.
std::shared_ptr<ServiceDescription> SharedServiceDescription(const ProxySettings& settings);

// A typed query is asked as CallCalcPrecoPrazo asks it (QuoteSource).
class ServiceProxy : public InvokableBase, public QuoteSource {
 public:
  // With a description of its own, fetched through the proxy's transport.
  explicit ServiceProxy(ProxySettings settings);
  // With a shared description (settings.WSDLLocation is then not used).
  ServiceProxy(ProxySettings settings, std::shared_ptr<ServiceDescription> description);
  ~ServiceProxy() override;

  void SetCredentialsPrompt(CredentialsPrompt* prompt);  // not owned; may be null
  // Where the endpoint a description at a web location names is kept between runs, so
  // that a query's identity is known before the description is fetched again. Null:
  // only this proxy's own calls tell it.
  void SetKeptAnswers(std::shared_ptr<KeptAnswers> kept);
  const ProxySettings& Settings() const;

  // The contract, with the registered invocation style applied.
  CalcPrecoPrazoWSSoap& Contract() { return *this; }

  std::unique_ptr<cResultado> Invoke(const OperationDesc& operation,
                                     std::vector<ParamValue> arguments) override;

  std::unique_ptr<cResultado> Quote(const ParcelQuery& query) override;
  // Where the request goes and its arguments as posted (ContractArgumentsText). Where:
  // the configured URL; for a description in a file, the file's absolute path and the
  // SHA-256 of its bytes (which name the endpoint); for one at a web location, the
  // endpoint it named when it was last loaded, here or in a run that kept it.
  std::vector<ProductIdentity> QueryIdentity(const ParcelQuery& query) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace consulta
