// Registries of the message layer: the invokable interfaces with their namespace,
// default SOAP action and invocation style, and the XML type names of the records.
// Registrations are made once at start-up; a second registration of the same name
// changes nothing. Each registry is guarded by a lock of its own.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace consulta {

enum class InvokeStyle { Document, Rpc };

struct InterfaceRegistration {
  std::string namespace_uri;        // the service namespace
  std::string wsdl_encoding;        // descriptive only
  std::string default_soap_action;  // with the placeholder "%operationName%"
  InvokeStyle style = InvokeStyle::Document;
  bool wrapped = true;  // parameters wrapped in an element named after the operation
};

// The registered default action with its first "%operationName%" (case-sensitive)
// replaced by the operation's name.
std::string DefaultSoapAction(const InterfaceRegistration& reg, std::string_view operation);

class InvRegistry {
 public:
  static InvRegistry& Instance();
  // Returns false, changing nothing, when the name is registered already.
  bool RegisterInterface(const std::string& name, InterfaceRegistration registration);
  std::optional<InterfaceRegistration> Find(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, InterfaceRegistration, std::less<>> interfaces_;
};

struct XSClassRegistration {
  std::string class_name;
  std::string xml_type_name;
  std::string namespace_uri;
};

class RemClassRegistry {
 public:
  static RemClassRegistry& Instance();
  // Returns false, changing nothing, when the class is registered already.
  bool RegisterXSClass(const std::string& class_name, const std::string& xml_type_name,
                       const std::string& namespace_uri);
  std::optional<XSClassRegistration> FindByXmlType(std::string_view namespace_uri,
                                                   std::string_view xml_type_name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, XSClassRegistration, std::less<>> classes_;
};

// Registers CalcPrecoPrazoWSSoap and its three record types under the given service
// namespace. Called once at program start; repeated calls change nothing.
void RegisterCalcPrecoPrazoContract(const std::string& service_namespace);

// The registration of CalcPrecoPrazoWSSoap. Throws consulta::Exception when the
// contract has not been registered.
InterfaceRegistration ContractRegistration();

}  // namespace consulta
