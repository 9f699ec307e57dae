// The service proxy: one call of a contract operation from its arguments to its result.
#include "consulta/proxy.h"

#include "consulta/installation_settings.h"
#include "consulta/registry.h"
#include "consulta/service_description.h"
#include "soap/http_transport.h"
#include "soap/reply_decoder.h"
#include "soap/request_builder.h"

namespace consulta {

struct ServiceProxy::Impl {
  Impl(ProxySettings proxy_settings, std::shared_ptr<ServiceDescription> shared)
      : settings(std::move(proxy_settings)),
        transport(settings.transport),
        description(shared ? std::move(shared)
                           : std::make_shared<ServiceDescription>(
                                 settings.WSDLLocation,
                                 [this](const std::string& url) { return transport.Get(url); })) {}

  ProxySettings settings;
  HttpTransport transport;
  std::shared_ptr<ServiceDescription> description;  // never null
  ReplyDecoder decoder;
};

std::shared_ptr<ServiceDescription> SharedServiceDescription(const ProxySettings& settings) {
  // The description serialises its lookups, and so the fetches made for them.
  auto fetcher = std::make_shared<HttpTransport>(settings.transport);
  return std::make_shared<ServiceDescription>(
      settings.WSDLLocation, [fetcher](const std::string& url) { return fetcher->Get(url); });
}

ProxySettings InstallationProxySettings() {
  ProxySettings settings;
  settings.WSDLLocation = InstallationWsdlLocation();
  return settings;
}

ServiceProxy::ServiceProxy(ProxySettings settings)
    : impl_(std::make_unique<Impl>(std::move(settings), nullptr)) {}
ServiceProxy::ServiceProxy(ProxySettings settings, std::shared_ptr<ServiceDescription> description)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(description))) {}
ServiceProxy::~ServiceProxy() = default;

void ServiceProxy::SetCredentialsPrompt(CredentialsPrompt* prompt) {
  impl_->transport.SetCredentialsPrompt(prompt);
}

const ProxySettings& ServiceProxy::Settings() const { return impl_->settings; }

std::unique_ptr<cResultado> ServiceProxy::Invoke(const OperationDesc& operation,
                                                 std::vector<ParamValue> arguments) {
  const InterfaceRegistration registration = ContractRegistration();
  const ProxySettings& settings = impl_->settings;
  // One deadline for the whole call, description included.
  HttpTransport& transport = impl_->transport;
  transport.Client().BeginCall();
  const CallEnd call_end(transport.Client());
  ServiceDescription& description = *impl_->description;
  // The imports of the description are read once for all the lookups of this call.
  const ServiceDescription::CallScope imports_once(description);

  std::string request;
  std::string endpoint;
  std::string soap_action;
  if (!settings.URL.empty()) {
    // A configured URL names the endpoint directly; no description is used.
    request = BuildRequest(operation, arguments, registration.namespace_uri);
    endpoint = settings.URL;
    soap_action = DefaultSoapAction(registration, operation.name);
  } else {
    // While the request is built: the operation namespace.
    description.EnsureLoaded();
    const auto binding = description.Binding(settings.Service, settings.Port);
    std::string operation_namespace =
        description.OperationNamespace(binding, operation.name, registration);
    request = BuildRequest(operation, arguments, operation_namespace);
    // Before it is sent: the SOAP action and the endpoint, which must exist.
    soap_action = description.SoapAction(binding, operation.name, registration);
    endpoint = description.Endpoint(settings.Service, settings.Port);
  }

  transport.SetURL(endpoint);
  transport.SetSOAPAction(soap_action);
  HttpReply reply = transport.Execute(request);
  return impl_->decoder.DecodeReply(reply.body, reply.boundary);
}

}  // namespace consulta
