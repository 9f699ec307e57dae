// The quote store's reuse lookup against the number of quotes stored: fills a store
// with N quotes of distinct queries (when the file has fewer), then times lookups of a
// stored query and prints "stored=N lookup_us=MEDIAN". The quotes are kept as answers of
// the SOAP service described at WSDL_URL (a fixed address when not given), so that the
// command line asked with that --wsdl answers from them. Driven by bench/store_run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "consulta/quote_store.h"
#include "worked_example.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s STORE_FILE QUOTES [WSDL_URL]\n", argv[0]);
    return 2;
  }
  using namespace consulta;
  const long quotes = std::atol(argv[2]);
  // Filling is a bulk write: it waits for the disk as long as the disk takes.
  store::StoreOptions options;
  options.read_wait = std::chrono::minutes(30);
  auto store = store::QuoteStore::Open(
      argv[1], [](const std::string& warning) { std::fprintf(stderr, "%s\n", warning.c_str()); },
      options);
  const store::QuoteContext context{
      "soap",
      argc == 4 ? argv[3] : "http://127.0.0.1:8541/calculador/CalcPrecoPrazo.asmx?WSDL",
      false,
      {},
      {}};
  ParcelQuery query = testing::WorkedExampleQuery();
  cResultado reply;
  auto record = std::make_unique<cServico>();
  record->Codigo = 40010;
  record->Valor = "23,75";
  record->PrazoEntrega = "1";
  reply.Servicos.push_back(std::move(record));
  const store::TimePoint now = store::Now();
  store::HistoryFilter everything;
  everything.limit = 1;
  long have = 0;
  if (!store->History(everything).empty()) have = quotes;  // filled by an earlier run
  for (long i = have; i < quotes; ++i) {
    char cep[24];
    std::snprintf(cep, sizeof cep, "%08ld", 1000000 + i);
    query.destination_cep = cep;
    store->KeepAnswer(context, query, &reply, now - std::chrono::seconds(i % 3600));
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
    const auto start = std::chrono::steady_clock::now();
    const auto found = store->FindAnswer(context, query, now - std::chrono::hours(2));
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
