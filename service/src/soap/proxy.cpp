// The service proxy: one call of a contract operation from its arguments to its result.
#include "consulta/proxy.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "consulta/digest.h"
#include "consulta/installation_settings.h"
#include "consulta/parcel_query.h"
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

  // The endpoint the description named at this proxy's last call, and the kept one.
  std::shared_ptr<KeptAnswers> kept;
  mutable std::mutex endpoint_mutex;
  mutable std::optional<std::string> endpoint_seen;

  // The key of the endpoint kept for the description's location, service and port; each
  // part after its length, so that no two sets of parts give the same key.
  std::string EndpointKey() const {
    std::string key = "soap-endpoint|";
    for (const std::string* part : {&description->Location(), &settings.Service, &settings.Port})
      key += std::to_string(part->size()) + ':' + *part + '|';
    return key;
  }

  // The endpoint found by a call: kept when it is not what was known.
  void Saw(const std::string& endpoint) {
    {
      std::lock_guard lock(endpoint_mutex);
      if (endpoint_seen == endpoint) return;
      endpoint_seen = endpoint;
    }
    if (kept) kept->Keep(EndpointKey(), endpoint);
  }

  // The SHA-256 of the description file's bytes, read again only when its size or time
  // of change is not the one last read; nullopt when it cannot be read.
  struct ReadFile {
    std::filesystem::path path;
    std::filesystem::file_time_type changed;
    std::uintmax_t size = 0;
    std::string digest;
  };
  mutable std::optional<ReadFile> file_read;

  std::optional<std::string> FileDigest(const std::filesystem::path& path) const {
    std::error_code error;
    const auto changed = std::filesystem::last_write_time(path, error);
    const std::uintmax_t size = error ? 0 : std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    {
      std::lock_guard lock(endpoint_mutex);
      if (file_read && file_read->path == path && file_read->changed == changed &&
          file_read->size == size)
        return file_read->digest;
    }
    try {
      std::string digest = Sha256Hex(ReadDescriptionFile(path.string()));
      std::lock_guard lock(endpoint_mutex);
      file_read = ReadFile{path, changed, size, digest};
      return digest;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // Where the request goes, as the first lines of an identity.
  std::string Destination() const {
    const auto line = [](std::string_view name, std::string_view value) {
      return std::string(name) + '=' + std::to_string(value.size()) + ':' + std::string(value) +
             '\n';
    };
    if (!settings.URL.empty()) return line("endpoint", settings.URL);
    const std::string where = line("service", settings.Service) + line("port", settings.Port);
    if (const std::optional<std::string> path = DescriptionFilePath(description->Location())) {
      std::error_code error;
      std::filesystem::path file = std::filesystem::absolute(*path, error);
      if (error) file = *path;
      std::string text = line("description-file", file.string()) + where;
      const std::optional<std::string> digest = FileDigest(file);
      // A file that cannot be read sends nothing: the call fails too.
      return text + (digest ? line("description-sha256", *digest)
                            : UnknownIdentityPart("description bytes") + '\n');
    }
    std::optional<std::string> endpoint;
    {
      std::lock_guard lock(endpoint_mutex);
      endpoint = endpoint_seen;
    }
    if (!endpoint && kept) {
      endpoint = kept->Find(EndpointKey());
      std::lock_guard lock(endpoint_mutex);
      if (endpoint && !endpoint_seen) endpoint_seen = endpoint;
    }
    // The description is not fetched for it: a query answered by a stored answer asks
    // nothing.
    return line("description", description->Location()) + where +
           (endpoint ? line("endpoint", *endpoint) : UnknownIdentityPart("endpoint") + '\n');
  }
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

void ServiceProxy::SetKeptAnswers(std::shared_ptr<KeptAnswers> kept) {
  impl_->kept = std::move(kept);
}

std::unique_ptr<cResultado> ServiceProxy::Quote(const ParcelQuery& query) {
  return CallCalcPrecoPrazo(*this, query);
}

std::vector<ProductIdentity> ServiceProxy::QueryIdentity(const ParcelQuery& query) const {
  return IdentitiesOfOneRequest(query, impl_->Destination() + ContractArgumentsText(query));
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
    if (!DescriptionFilePath(description.Location())) impl_->Saw(endpoint);
  }

  transport.SetURL(endpoint);
  transport.SetSOAPAction(soap_action);
  HttpReply reply = transport.Execute(request);
  return impl_->decoder.DecodeReply(reply.body, reply.boundary);
}

}  // namespace consulta
