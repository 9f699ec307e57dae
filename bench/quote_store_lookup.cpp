// The quote store's reuse lookup against the number of quotes stored: fills a store
// with N quotes of distinct queries (when the file has fewer), then times lookups of a
// stored query and prints "stored=N lookup_us=MEDIAN". The quotes are kept as answers of
// the SOAP service described at WSDL_URL, under the identities its proxy gives them, so
// that the command line asked with that --wsdl answers from them: one query is asked of
// the service first, which keeps the endpoint the description names. Driven by
// bench/store_run, with the simulator up.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "consulta/installation_settings.h"
#include "consulta/proxy.h"
#include "consulta/quote_store.h"
#include "consulta/registry.h"
#include "consulta/stored_call.h"
#include "worked_example.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s STORE_FILE QUOTES WSDL_URL\n", argv[0]);
    return 2;
  }
  using namespace consulta;
  const long quotes = std::atol(argv[2]);
  // Filling is a bulk write: it waits for the disk as long as the disk takes.
  store::StoreOptions options;
  options.read_wait = std::chrono::minutes(30);
  std::shared_ptr<store::QuoteStore> store = store::QuoteStore::Open(
      argv[1], [](const std::string& warning) { std::fprintf(stderr, "%s\n", warning.c_str()); },
      options);
  store::HistoryFilter everything;
  everything.limit = 1;
  long have = 0;
  if (!store->History(everything).empty()) have = quotes;  // filled by an earlier run
  const store::QuoteContext context{"soap", argv[3], false, {}, {}};
  RegisterCalcPrecoPrazoContract(InstallationServiceNamespace());
  ProxySettings settings;
  settings.WSDLLocation = argv[3];
  ServiceProxy proxy(settings);
  proxy.SetKeptAnswers(store::MakeKeptAnswers(store));
  ParcelQuery query = testing::WorkedExampleQuery();
  try {
    store::CallThroughStore(proxy, query, store.get(), context, {});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "the service was not asked: %s\n", error.what());
    return 1;
  }
  cResultado reply;
  auto record = std::make_unique<cServico>();
  record->Codigo = 40010;
  record->Valor = "23,75";
  record->PrazoEntrega = "1";
  reply.Servicos.push_back(std::move(record));
  const store::TimePoint now = store::Now();
  for (long i = have; i < quotes; ++i) {
    char cep[24];
    std::snprintf(cep, sizeof cep, "%08ld", 1000000 + i);
    query.destination_cep = cep;
    store->KeepAnswer(context, query, proxy.QueryIdentity(query), &reply,
                      now - std::chrono::seconds(i % 3600));
  }
  // The writes are the store's write thread's; the lookups time reading only.
  if (!store->Flush(std::chrono::minutes(30))) {
    std::fprintf(stderr, "the quotes were not committed\n");
    return 1;
  }
  constexpr int kLookups = 2000;
  std::vector<double> times;
  for (int i = 0; i < kLookups; ++i) {
    char cep[24];
    std::snprintf(cep, sizeof cep, "%08ld", 1000000 + (i * 7919L) % quotes);
    query.destination_cep = cep;
    const std::vector<ProductIdentity> identities = proxy.QueryIdentity(query);
    const auto start = std::chrono::steady_clock::now();
    const auto found = store->FindAnswer(identities, now - std::chrono::hours(2));
    times.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    if (!found) {
      std::fprintf(stderr, "quote %s not found\n", cep);
      return 1;
    }
  }
  std::nth_element(times.begin(), times.begin() + kLookups / 2, times.end());
  std::printf("stored=%ld lookup_us=%.1f\n", quotes, times[kLookups / 2]);
  return 0;
}
