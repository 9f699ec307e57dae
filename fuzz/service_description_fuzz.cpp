// Fuzz target: the service description loaded from the input (served by a local fetch
// for the configured location; every other location, an import for instance, fails to
// load), then the lookups of one call, as the proxy makes them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "consulta/errors.h"
#include "consulta/installation_settings.h"
#include "consulta/registry.h"
#include "consulta/service_description.h"

namespace {

constexpr const char* kLocation = "http://127.0.0.1/calculador/CalcPrecoPrazo.asmx?WSDL";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  consulta::RegisterCalcPrecoPrazoContract(consulta::InstallationServiceNamespace());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  consulta::ServiceDescription description(kLocation, [&bytes](const std::string& url) {
    if (url != kLocation) throw consulta::Exception("Not Found (404) - '" + url + "'");
    return bytes;
  });
  try {
    description.EnsureLoaded();
    const std::optional<std::string> binding =
        description.Binding("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap");
    const consulta::InterfaceRegistration contract = consulta::ContractRegistration();
    (void)description.OperationNamespace(binding, "CalcPrecoPrazo", contract);
    (void)description.SoapAction(binding, "CalcPrecoPrazo", contract);
    (void)description.Endpoint("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap");
  } catch (const consulta::Exception&) {
  }
  return 0;
}
