/*
 * Keeps two process-wide registries, each behind its own mutex: interface registrations keyed by
 * name and XML class registrations keyed by class name. RegisterCalcPrecoPrazoContract must run
 * before ContractRegistration, which throws otherwise. Registrations are never replaced, so the
 * first namespace given is the one kept.
 */
#include "consulta/registry.h"

#include "consulta/contract.h"
#include "consulta/errors.h"

namespace consulta {

// Only the first "%operationName%" is replaced, so "ns/%operationName%" with "CalcPrecoPrazo"
// gives "ns/CalcPrecoPrazo"; without the placeholder, the action is returned as registered.
std::string DefaultSoapAction(const InterfaceRegistration& reg, std::string_view operation) {
  static constexpr std::string_view kPlaceholder = "%operationName%";
  std::string action = reg.default_soap_action;
  if (auto pos = action.find(kPlaceholder); pos != std::string::npos)
    action.replace(pos, kPlaceholder.size(), operation);
  return action;
}

InvRegistry& InvRegistry::Instance() {
  static InvRegistry registry;
  return registry;
}

// try_emplace leaves an existing entry untouched, and false means the name was already taken.
bool InvRegistry::RegisterInterface(const std::string& name, InterfaceRegistration registration) {
  std::lock_guard lock(mutex_);
  return interfaces_.try_emplace(name, std::move(registration)).second;
}

std::optional<InterfaceRegistration> InvRegistry::Find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  if (auto it = interfaces_.find(name); it != interfaces_.end()) return it->second;
  return std::nullopt;
}

RemClassRegistry& RemClassRegistry::Instance() {
  static RemClassRegistry registry;
  return registry;
}

bool RemClassRegistry::RegisterXSClass(const std::string& class_name,
                                       const std::string& xml_type_name,
                                       const std::string& namespace_uri) {
  std::lock_guard lock(mutex_);
  return classes_
      .try_emplace(class_name, XSClassRegistration{class_name, xml_type_name, namespace_uri})
      .second;
}

// Scans every class in turn; if several share the namespace and the type, the one the map yields
// first is returned.
std::optional<XSClassRegistration> RemClassRegistry::FindByXmlType(
    std::string_view namespace_uri, std::string_view xml_type_name) const {
  std::lock_guard lock(mutex_);
  for (const auto& [name, reg] : classes_)
    if (reg.namespace_uri == namespace_uri && reg.xml_type_name == xml_type_name) return reg;
  return std::nullopt;
}

// Calling this again registers nothing new, because every insert finds its name already taken.
void RegisterCalcPrecoPrazoContract(const std::string& service_namespace) {
  InvRegistry::Instance().RegisterInterface(
      std::string(kInterfaceName),
      InterfaceRegistration{service_namespace, "utf-8", service_namespace + "%operationName%",
                            InvokeStyle::Document, true});
  auto& classes = RemClassRegistry::Instance();
  classes.RegisterXSClass("cServico", "cServico", service_namespace);
  classes.RegisterXSClass("ArrayOfCServico", "ArrayOfCServico", service_namespace);
  classes.RegisterXSClass("cResultado", "cResultado", service_namespace);
}

InterfaceRegistration ContractRegistration() {
  if (auto reg = InvRegistry::Instance().Find(kInterfaceName)) return *reg;
  throw Exception("Interface CalcPrecoPrazoWSSoap is not registered");
}

}  // namespace consulta
