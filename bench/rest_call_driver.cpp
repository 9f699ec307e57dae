// Per-call cost of CalcPrecoPrazo through the REST back end: one warm-up call (which
// takes the token and opens the connection), then CALLS sequential calls of the default
// parcel as SEDEX 03220 (a price GET and a deadline GET each, the token kept), timed
// together. Also prints the two request targets, so that another client can send the
// very same requests.
//
// Usage: consulta_rest_call_driver BASE_URL CALLS [CODES]   (the simulator's public test
// account; CODES, default 03220, the products each call asks for: "03220,03298" makes
// every call one price and one deadline batch POST, sent at once)
// Prints: calls=N seconds=S per_call_us=U token_requests=T price=P deadline=D
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "consulta/parcel_query.h"
#include "consulta/rest_service.h"
#include "rest/rest_mapping.h"
#include "rest/rest_service_counters.h"
#include "worked_example.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BASE_URL CALLS [CODES]\n", argv[0]);
    return 2;
  }
  try {
    consulta::RestSettings settings;
    settings.base_url = argv[1];
    settings.user = "sim";
    settings.access_code = "sim-codigo";
    settings.postcard = "0000000000";
    const int calls = std::atoi(argv[2]);
    consulta::ParcelQuery query = consulta::testing::WorkedExampleQuery();
    query.service_codes = argc > 3 ? argv[3] : "03220";
    consulta::RestService service(settings);
    const consulta::OperationDesc& operation = *consulta::FindOperation("CalcPrecoPrazo");
    const auto arguments = consulta::ArgumentsOf(query, operation);
    if (!service.Invoke(operation, arguments)) throw std::runtime_error("no warm-up result");

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
      const auto result = service.Invoke(operation, arguments);
      if (!result || result->Servicos.empty() || result->Servicos[0]->Erro != "0")
        throw std::runtime_error("a call gave no priced record");
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const auto parcel = consulta::rest::MapPriceQuery(query, settings);
    std::printf("calls=%d seconds=%.6f per_call_us=%.1f token_requests=%ld price=%s deadline=%s\n",
                calls, elapsed.count(), elapsed.count() * 1e6 / calls,
                consulta::RestServiceCounters::TokenRequests(service),
                consulta::rest::PriceQueryTarget(parcel, parcel.items[0], settings).c_str(),
                consulta::rest::DeadlineQueryTarget(parcel, parcel.items[0]).c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "REST call driver: %s\n", error.what());
    return 1;
  }
  return 0;
}
