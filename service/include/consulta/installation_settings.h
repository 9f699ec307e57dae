// The two settings of an installation, fixed when the library is built, and what is
// derived from them. Only start-up code reads these; everything else takes its
// values as parameters.
#pragma once

#include <string>

namespace consulta {

// The target namespace that the price service's description declares.
std::string InstallationServiceNamespace();
// Host, with an optional ":port", of the service description location.
std::string InstallationWsdlHost();
// "http://" + host + "/calculador/CalcPrecoPrazo.asmx?WSDL".
std::string InstallationWsdlLocation();
// The program version, for --version and the like.
std::string ConsultaVersion();

}  // namespace consulta
