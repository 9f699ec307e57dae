/*
 * Names the back end for display and recognises the public SOAP host. LocationHost cuts the host
 * out of a location through FindUrlAuthority, and IsPublicSoapLocation compares it without port or
 * letter case. Both the display name and the unreachable check rest on that test.
 */
#include "consulta/backend/backend_label.h"

#include <optional>

#include "consulta/echoed_value.h"
#include "consulta/errors.h"
#include "consulta/text.h"
#include "consulta/url_authority.h"

namespace consulta {

const std::string kPublicSoapOffCommandLineNote =
    std::string("The public SOAP service at ") + kPublicSoapHost +
    " was switched off in September 2023: contract customers can use the REST API "
    "(--api rest, see --help), and consulta-prazo-sim simulates both locally.";

const std::string kPublicSoapOffLogLine =
    std::string("O serviço SOAP público (") + kPublicSoapHost +
    ") foi desligado pelos Correios em 2023: em Configurar… escolha a API REST com contrato "
    "ou outro endereço do Calculador SOAP.";

std::string LocationHost(std::string_view location) {
  const std::optional<UrlAuthority> authority = FindUrlAuthority(location);
  if (!authority) return {};
  // The text runs from the authority's host offset to its end offset, so any port stays attached.
  return std::string(location.substr(authority->host, authority->end - authority->host));
}

bool IsPublicSoapLocation(std::string_view location) {
  const std::string host = LocationHost(location);
  // Everything from the first colon is dropped (npos keeps the whole host when there is none) and
  // the rest lowercased: "WS.Correios.com.br:443" becomes "ws.correios.com.br" and matches. An
  // empty host never matches.
  return ascii::Lower(std::string_view(host).substr(0, host.find(':'))) == kPublicSoapHost;
}

namespace {

std::string SoapName(std::string_view soap_location) {
  // The public-host test comes first, so a public location never gets the host-in-parentheses
  // form.
  if (IsPublicSoapLocation(soap_location)) return "Serviço público SOAP (desligado em 2023)";
  if (soap_location.empty()) return "Calculador SOAP";
  const std::string host = LocationHost(soap_location);
  // When no host can be cut out, the whole location is shown in its place.
  return "Calculador SOAP (" + (host.empty() ? std::string(soap_location) : host) + ")";
}

std::string RestName(const BackendChoice& backend) {
  switch (backend.environment) {
    case RestEnvironment::Homologation:
      return "API REST (homologação)";
    case RestEnvironment::Other:
      return "API REST (" + EchoedUrl(RestBaseUrl(backend)) + ")";
    case RestEnvironment::Production:
      break;
  }
  return "API REST (produção)";
}

}  // namespace

std::string BackendName(const BackendChoice& backend, std::string_view soap_location) {
  switch (backend.api) {
    case BackendApi::Soap:
      return SoapName(soap_location);
    case BackendApi::Rest:
      return RestName(backend);
  }
  return {};
}

std::string BackendLabel(const BackendChoice& backend, std::string_view soap_location) {
  return "Conexão: " + BackendName(backend, soap_location);
}

bool PublicSoapHostUnreachable(std::string_view soap_location, const std::exception& error) {
  // Only these two exception types count as unreachable; any other exception gives false, even at
  // the public host.
  const bool unreachable = dynamic_cast<const ESOAPHTTPException*>(&error) != nullptr ||
                           dynamic_cast<const EDescriptionLoadError*>(&error) != nullptr;
  return unreachable && IsPublicSoapLocation(soap_location);
}

}  // namespace consulta
