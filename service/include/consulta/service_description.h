// The service description (a WSDL 1.1 document) of the price service and the lookups
// made in it for every call: the binding of the configured service and port, the SOAP
// action and the input namespace of an operation, and the endpoint URL.
//
// The description is absent until the first lookup loads it; a failed load leaves it
// absent (the next lookup tries again), a successful one keeps it for the life of the
// object. Imported documents are loaded once per call (see CallScope) by the first
// lookup that reaches them, and freed when the call ends; a lookup outside a call loads
// the imports it reaches for itself alone. What one load may read, the description and
// its imports together, is bounded (documents, bytes, tree nodes); going beyond fails
// the lookup with the load message naming the bound. A loaded description without
// imports cannot change, so each of its answers is worked out once and kept with it;
// one with imports is searched afresh by every call. Lookups from several threads take
// turns (a fetch included).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "consulta/registry.h"

namespace consulta {

// Fetches the bytes of the document at an http or https URL (the transport's GET).
// Failures are raised as exceptions carrying their message.
using DocumentFetch = std::function<std::string(const std::string& url)>;

// The path of the local file that `location` names (blanks and control characters
// around it dropped, as a load drops them); nullopt for an http or https location.
std::optional<std::string> DescriptionFilePath(std::string_view location);
// The bytes of a description file, as a load reads them; a failure is thrown.
std::string ReadDescriptionFile(const std::string& path);

class ServiceDescription {
 public:
  // `location` is the description's location as configured: an http(s) URL, fetched
  // through `fetch`, or else a local file path.
  ServiceDescription(std::string location, DocumentFetch fetch);
  ~ServiceDescription();
  ServiceDescription(const ServiceDescription&) = delete;
  ServiceDescription& operator=(const ServiceDescription&) = delete;

  // While one lives, the lookups made on its thread are one call's: each import they
  // reach is fetched and parsed once, and kept until the last scope of that thread ends.
  // Scopes on several threads (calls side by side on a shared description) keep the
  // imports of each call apart.
  class CallScope {
   public:
    explicit CallScope(ServiceDescription& description);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    ServiceDescription& description_;
  };

  // The location as configured; it names the description in error messages.
  const std::string& Location() const;
  bool IsLoaded() const;

  // Loads the description when it is absent. Any failure is raised as
  // "Unable to load WSDL File/Location: %s.  Error [%s]".
  void EnsureLoaded();

  // Each lookup loads the description first if needed, and fails with
  // "Interface not supported" when its root is not a WSDL 1.1 definitions element.

  // The binding attribute, as written, of the first port `port` of a service `service`;
  // nullopt when there is none.
  std::optional<std::string> Binding(std::string_view service, std::string_view port);

  // The soapAction of the binding operation `operation` in binding `binding`; when the
  // description gives none (or an empty one), the operation's default action in the
  // contract's registration.
  std::string SoapAction(const std::optional<std::string>& binding, std::string_view operation,
                         const InterfaceRegistration& contract);

  // The namespace of the input body of the binding operation; when the description gives
  // none (or an empty one), the service namespace of the contract's registration.
  std::string OperationNamespace(const std::optional<std::string>& binding,
                                 std::string_view operation, const InterfaceRegistration& contract);

  // The SOAP address location of the first port `port` of a service `service` that has
  // one. Fails with "Unable to retrieve the URL endpoint for Service/Port '%s'/'%s' from
  // WSDL '%s'" when the result is empty.
  std::string Endpoint(std::string_view service, std::string_view port);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace consulta
