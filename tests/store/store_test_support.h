// What the store's tests share: a fresh folder, a reply of the worked example and a
// service that answers or fails as told.
#pragma once

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/quote_source.h"
#include "consulta/quote_store.h"

namespace consulta::testing {

inline std::filesystem::path FreshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "store-test-XXXXXX").string();
  const char* made = ::mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// A store's options for a test on a machine that may be loaded: a read waits for the writes
// before it as long as they take (the store's own bound is for users, not for tests).
inline store::StoreOptions PatientOptions() {
  store::StoreOptions options;
  options.read_wait = std::chrono::seconds(20);
  return options;
}

inline std::unique_ptr<cResultado> ReplyWith(int32_t code, const std::string& price) {
  auto result = std::make_unique<cResultado>();
  auto record = std::make_unique<cServico>();
  record->Codigo = code;
  record->Valor = price;
  record->PrazoEntrega = "3";
  record->Erro = "0";
  result->Servicos.push_back(std::move(record));
  return result;
}

// Answers with `reply()` or throws what `failure` holds.
class ScriptedAnswers : public QuoteSource {
 public:
  std::unique_ptr<cResultado> Quote(const ParcelQuery&) override {
    ++calls;
    if (failure) std::rethrow_exception(failure);
    return reply();
  }
  std::function<std::unique_ptr<cResultado>()> reply = [] { return ReplyWith(40010, "20,50"); };
  std::exception_ptr failure;
  int calls = 0;
};

inline store::QuoteContext SoapContext() {
  return {"soap", "http://127.0.0.1:8080/calcprecoprazo.asmx?WSDL", false, "", ""};
}

// The identities a back end gives the query when it sends it as it is to the service the
// context names.
inline std::vector<ProductIdentity> Identities(const store::QuoteContext& context,
                                               const ParcelQuery& query) {
  std::string service;
  for (const std::string* part :
       {&context.backend, &context.base_url, &context.contract, &context.postcard})
    service += std::to_string(part->size()) + ':' + *part + '\n';
  return IdentitiesOfOneRequest(query, service + CanonicalQueryText(query));
}

}  // namespace consulta::testing
