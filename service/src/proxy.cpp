// Placeholder until the proxy is wired to the transport, the description and the decoder.
#include "consulta/proxy.h"

#include "consulta/errors.h"
#include "consulta/installation_settings.h"

namespace consulta {

// Owns the settings; the prompt pointer is only stored and is never deleted by the proxy.
struct ServiceProxy::Impl {
  ProxySettings settings;
  CredentialsPrompt* prompt = nullptr;
};

// Only the WSDL location comes from the installation; every other setting keeps its default.
ProxySettings InstallationProxySettings() {
  ProxySettings settings;
  settings.WSDLLocation = InstallationWsdlLocation();
  return settings;
}

ServiceProxy::ServiceProxy(ProxySettings settings)
    : impl_(std::make_unique<Impl>(Impl{std::move(settings)})) {}
ServiceProxy::~ServiceProxy() = default;
void ServiceProxy::SetCredentialsPrompt(CredentialsPrompt* prompt) { impl_->prompt = prompt; }
const ProxySettings& ServiceProxy::Settings() const { return impl_->settings; }

// Throws for every operation and argument list, so no caller ever gets a reply.
std::unique_ptr<cResultado> ServiceProxy::Invoke(const OperationDesc&, std::vector<ParamValue>) {
  throw Exception("The service proxy is not available in this build");
}

}  // namespace consulta
