// Per-call cost of CalcPrecoPrazo through the service proxy: one warm-up call (which
// loads the description and opens the connection), then CALLS sequential calls over the
// kept-alive connection, measured together (MeasuredCalls, which bench/run also counts
// instructions in under callgrind). With REQUEST_FILE it also writes the exact request
// bytes of that call and prints the endpoint and SOAP action, so that another client can
// post the very same request.
//
// Usage: consulta_call_driver WSDL_URL CALLS [REQUEST_FILE]
// Prints: calls=N seconds=S per_call_us=U cpu_per_call_us=C [endpoint=E soap_action=A]
//   (per_call_us is wall time)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/installation_settings.h"
#include "consulta/proxy.h"
#include "consulta/registry.h"
#include "consulta/service_description.h"
#include "cpu_clock.h"
#include "soap/http_transport.h"
#include "soap/request_builder.h"
#include "worked_example.h"

namespace {

constexpr const char* kService = "CalcPrecoPrazoWS";
constexpr const char* kPort = "CalcPrecoPrazoWSSoap";

// The window's default query.
std::unique_ptr<consulta::cResultado> DefaultQuery(consulta::CalcPrecoPrazoWSSoap& contract) {
  return contract.CalcPrecoPrazo("", "", "40010", "12420010", "11420010", "1", 1, 80, 20, 15, 79,
                                 "N", 0, "N");
}

// Writes the request of the default query as the proxy builds it, and prints where and
// with which action the proxy posts it.
void WriteRequest(const std::string& wsdl_url, const std::string& path) {
  consulta::HttpTransport fetcher;
  consulta::ServiceDescription description(
      wsdl_url, [&fetcher](const std::string& url) { return fetcher.Get(url); });
  const consulta::OperationDesc& operation = *consulta::FindOperation("CalcPrecoPrazo");
  const auto binding = description.Binding(kService, kPort);
  const consulta::InterfaceRegistration contract = consulta::ContractRegistration();
  const std::vector<consulta::ParamValue> arguments = consulta::testing::WorkedExampleArguments();
  const std::string request = consulta::BuildRequest(
      operation, arguments, description.OperationNamespace(binding, operation.name, contract));
  std::ofstream(path, std::ios::binary) << request;
  std::printf(" endpoint=%s soap_action=%s", description.Endpoint(kService, kPort).c_str(),
              description.SoapAction(binding, operation.name, contract).c_str());
}

[[gnu::noinline]] void MeasuredCalls(consulta::ServiceProxy& proxy, int calls) {
  for (int i = 0; i < calls; ++i) {
    auto result = DefaultQuery(proxy.Contract());
    if (!result || result->Servicos.empty()) throw std::runtime_error("a call gave no record");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WSDL_URL CALLS [REQUEST_FILE]\n", argv[0]);
    return 2;
  }
  const std::string wsdl_url = argv[1];
  const int calls = std::atoi(argv[2]);
  try {
    consulta::RegisterCalcPrecoPrazoContract(consulta::InstallationServiceNamespace());
    consulta::ProxySettings settings;
    settings.WSDLLocation = wsdl_url;
    consulta::ServiceProxy proxy(settings);
    if (!DefaultQuery(proxy.Contract()))
      throw std::runtime_error("the warm-up call gave no result");

    const consulta::bench::CpuClock clock;
    MeasuredCalls(proxy, calls);
    const consulta::bench::CpuClock::Reading spent = clock.Elapsed();
    std::printf("calls=%d seconds=%.6f per_call_us=%.1f cpu_per_call_us=%.2f", calls,
                spent.wall_seconds, spent.wall_seconds * 1e6 / calls,
                spent.cpu_seconds * 1e6 / calls);
    if (argc > 3) WriteRequest(wsdl_url, argv[3]);
    std::printf("\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "call driver: %s\n", error.what());
    return 1;
  }
  return 0;
}
