// The simulator's service description: a WSDL 1.1 document of the nine operations of
// the contract, document/literal wrapped, in the shape an .asmx service publishes
// (types, messages, one port type, SOAP 1.1 and SOAP 1.2 bindings and ports).
#pragma once

#include <string>
#include <string_view>

namespace consulta::sim {

inline constexpr std::string_view kServiceNamespace = "http://tempuri.org/";
inline constexpr std::string_view kServicePath = "/calculador/CalcPrecoPrazo.asmx";

// The description whose ports have `endpoint_url` as their address.
std::string DescriptionDocument(std::string_view endpoint_url);

}  // namespace consulta::sim
