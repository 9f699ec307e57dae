/*
 * Turns the build's namespace, host and version macros into strings and forms the WSDL address as
 * a plain HTTP URL on that host.
 */
#include "consulta/installation_settings.h"

namespace consulta {

std::string InstallationServiceNamespace() { return CONSULTA_SERVICE_NAMESPACE; }
std::string InstallationWsdlHost() { return CONSULTA_WSDL_HOST; }
std::string InstallationWsdlLocation() {
  return "http://" + InstallationWsdlHost() + "/calculador/CalcPrecoPrazo.asmx?WSDL";
}
std::string ConsultaVersion() { return CONSULTA_VERSION; }

}  // namespace consulta
