// The quote store on the command line: where it is (--cotacoes, CONSULTA_COTACOES, or the
// default file), --sem-cotacoes, the retention, reuse (--max-idade) and contingency
// (--contingencia-max-idade, --sem-contingencia); and one query through it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "consulta/backend/backend_choice.h"
#include "consulta/contract.h"
#include "consulta/presentation/query_inputs.h"
#include "consulta/quote_store.h"
#include "consulta/stored_call.h"

namespace CLI {
class App;
}

namespace consulta::cli {

inline constexpr char kStoreVariable[] = "CONSULTA_COTACOES";

struct StoreOptions {
  std::string file;  // --cotacoes; empty: CONSULTA_COTACOES, then the default file
  bool off = false;  // --sem-cotacoes
  int retention_days = 365;
  std::string reuse_text;        // --max-idade
  std::string contingency_text;  // --contingencia-max-idade
  bool no_contingency = false;
  store::StorePolicy policy;  // filled by FinishStoreOptions
};

// Adds --cotacoes, --sem-cotacoes, --reter-dias, --max-idade, --contingencia-max-idade,
// --sem-contingencia. `with_policy` false leaves out the last three (the history).
void AddStoreOptions(CLI::App& app, StoreOptions& options, bool with_policy = true);

// After parsing: the file and the policy. Returns a usage complaint, or nullopt.
std::optional<std::string> FinishStoreOptions(StoreOptions& options,
                                              const EnvironmentLookup& environment);

// The store the options choose, warning on standard error when it cannot be used; null
// with --sem-cotacoes. Shared: the REST back end's additional services are kept in it.
// `read_only`: to list it, writing nothing (no pruning).
std::shared_ptr<store::QuoteStore> OpenStore(const StoreOptions& options, bool read_only = false);

// The store a query goes through; null store: none.
struct StoreUse {
  store::QuoteStore* store = nullptr;
  store::QuoteContext context;
  const store::StorePolicy* policy = nullptr;
};

// Converts the inputs (an invalid number throws EConvertError) and asks through the store.
store::StoredCallResult RunStoredQuery(CalcPrecoPrazoWSSoap& contract, const QueryInputs& inputs,
                                       std::span<const std::string> decimal_separators,
                                       const StoreUse& use);

// The store's part of --help.
std::string StoreHelp();

// "servico" or "guardada".
std::string OriginText(const store::StoredCallResult& answer);

}  // namespace consulta::cli
