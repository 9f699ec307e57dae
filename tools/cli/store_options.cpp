/*
 * Registers the quote-store options on a CLI11 app, then turns what was parsed into a store file
 * and a reuse and contingency policy, opens the store, and runs one query through it. Everything
 * flows through one StoreOptions: AddStoreOptions binds its fields before parsing,
 * FinishStoreOptions must run after parsing and before the policy is used, and OpenStore reads the
 * resolved file. RunStoredQuery takes that store and policy through a StoreUse and hands the query
 * to store::CallThroughStore.
 */
#include "store_options.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "consulta/echoed_value.h"
#include "consulta/parcel_query.h"
#include "consulta/presentation/stored_quote.h"
#include "consulta/quote_source.h"

namespace consulta::cli {

void AddStoreOptions(CLI::App& app, StoreOptions& options, bool with_policy) {
  // The option is kept so that --sem-cotacoes can exclude it; CLI11 then rejects a command line
  // that gives both.
  auto* file = app.add_option("--cotacoes", options.file,
                              "Quote store file (also CONSULTA_COTACOES; by default "
                              "$XDG_DATA_HOME/consulta-prazo/cotacoes.sqlite3)")
                   ->type_name("ARQUIVO");
  app.add_flag("--sem-cotacoes", options.off, "Keep no quote and use none")->excludes(file);
  // CLI::NonNegativeNumber rejects negatives at parse time, and capture_default_str puts the
  // field's starting value (365) into --help.
  app.add_option("--reter-dias", options.retention_days,
                 "Remove stored quotes older than N days when starting (0 keeps all)")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  // Without the policy options, reuse_text and contingency_text stay empty and no_contingency
  // false, so FinishStoreOptions leaves those parts of the policy as they were.
  if (!with_policy) return;
  app.add_option("--max-idade", options.reuse_text,
                 "Answer from a stored answer of the same query younger than this (30m, 12h, "
                 "7d) without asking the service")
      ->type_name("IDADE");
  auto* contingency = app.add_option("--contingencia-max-idade", options.contingency_text,
                                     "When the service is down, answer with a stored answer "
                                     "of the same query this young, marked (default 7d)")
                          ->type_name("IDADE");
  app.add_flag("--sem-contingencia", options.no_contingency,
               "Never answer with a stored answer when the service is down")
      ->excludes(contingency);
}

std::optional<std::string> FinishStoreOptions(StoreOptions& options,
                                              const EnvironmentLookup& environment) {
  // The file comes from the option, then from a non-empty CONSULTA_COTACOES, then from the default
  // under the environment's data directory. A variable set to "" counts as unset. With
  // --sem-cotacoes the file stays empty, and OpenStore returns null before reading it.
  if (options.file.empty() && !options.off) {
    if (auto variable = environment(kStoreVariable); variable && !variable->empty())
      options.file = *variable;
    else
      options.file = store::DefaultStoreFile(environment).string();
  }
  options.policy.is_service_failure = IsServiceFailure;
  if (!options.reuse_text.empty()) {
    // ParseAge gives nothing for text that is not an age, such as "12x". Echoed is applied to the
    // user's text before it goes into the complaint.
    options.policy.reuse_max_age = ParseAge(options.reuse_text);
    if (!options.policy.reuse_max_age)
      return "--max-idade: '" + Echoed(options.reuse_text) +
             "' is not an age such as 30m, 12h or 7d";
  }
  if (!options.contingency_text.empty()) {
    options.policy.contingency_max_age = ParseAge(options.contingency_text);
    if (!options.policy.contingency_max_age)
      return "--contingencia-max-idade: '" + Echoed(options.contingency_text) +
             "' is not an age such as 30m, 12h or 7d";
  }
  // This runs after both ages are parsed, so --sem-contingencia clears the contingency age even
  // when an age text was accepted above.
  if (options.no_contingency) options.policy.contingency_max_age.reset();
  return std::nullopt;
}

std::shared_ptr<store::QuoteStore> OpenStore(const StoreOptions& options, bool read_only) {
  if (options.off) return nullptr;
  store::StoreOptions settings;
  settings.retention_days = options.retention_days;
  settings.read_only = read_only;
  // Warnings go to standard error with the program's prefix; whether a store that cannot be used
  // comes back null is left to QuoteStore::Open.
  return store::QuoteStore::Open(
      options.file,
      [](const std::string& warning) { std::cerr << "consulta-prazo-cli: " << warning << '\n'; },
      settings);
}

store::StoredCallResult RunStoredQuery(CalcPrecoPrazoWSSoap& contract, const QueryInputs& inputs,
                                       std::span<const std::string> decimal_separators,
                                       const StoreUse& use) {
  // The conversion comes first, so an invalid number throws before the store or the service is
  // touched.
  const ParcelQuery query = ConvertQueryInputs(inputs, decimal_separators);
  // This default-built policy is used when the StoreUse carries none; being static, it is built
  // once and outlives every call.
  static const store::StorePolicy kNoPolicy;
  ContractQuotes quotes(contract);
  return store::CallThroughStore(quotes, query, use.store, use.context,
                                 use.policy ? *use.policy : kNoPolicy);
}

std::string StoreHelp() {
  return "\n"
         "Quote store: every query and its answer are kept in\n"
         "$XDG_DATA_HOME/consulta-prazo/cotacoes.sqlite3 (~/.local/share/... when unset;\n"
         "--cotacoes ARQUIVO or CONSULTA_COTACOES for another, --sem-cotacoes for none);\n"
         "never the access code. In REST mode each product's additional services are\n"
         "kept too, for 24 hours. When the service cannot be reached, times out, answers\n"
         "5xx or 429, or sends a page that is no reply, the newest stored answer of the\n"
         "same query within --contingencia-max-idade (7d) answers instead, marked\n"
         "\"Cotação guardada em ...\" (--json: \"origem\": \"guardada\", \"guardada_em\";\n"
         "--csv: the columns origem and guardada_em), exit status 0 and the failure on\n"
         "standard error. --max-idade 12h answers from a stored answer that young\n"
         "without asking. consulta-prazo-cli historico [--desde AAAA-MM-DD]\n"
         "[--ate AAAA-MM-DD] [--cep-destino CEP] [--json|--csv] lists stored queries.\n";
}

std::string OriginText(const store::StoredCallResult& answer) {
  return answer.stored ? "guardada" : "servico";
}

}  // namespace consulta::cli
