// consulta-prazo-cli: the window's query for terminals and scripts, on the same client
// library and the same conversion and presentation code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access_code.h"
#include "batch_stop.h"
#include "cli_options.h"
#include "consulta/backend/backend_choice.h"
#include "consulta/backend/quote_context.h"
#include "consulta/installation_settings.h"
#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/default_query.h"
#include "consulta/presentation/failure_message.h"
#include "consulta/presentation/stored_quote.h"
#include "consulta/proxy.h"
#include "consulta/registry.h"
#include "consulta/stored_additional_services.h"
#include "csv_batch.h"
#include "csv_reader.h"
#include "decimal_separators.h"
#include "history_command.h"
#include "json_output.h"
#include "output_check.h"
#include "query_run.h"
#include "reply_lines.h"
#include "terminal_prompt.h"

namespace consulta::cli {
namespace {

constexpr const char* kProgram = "consulta-prazo-cli";

// Closes the file descriptor it is given, if any (-1 for none).
class DescriptorCloser {
 public:
  explicit DescriptorCloser(int fd) : fd_(fd) {}
  ~DescriptorCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  DescriptorCloser(const DescriptorCloser&) = delete;
  DescriptorCloser& operator=(const DescriptorCloser&) = delete;

 private:
  int fd_;
};

// A batch input that cannot be opened or read (a folder, a device that refuses reads)
// is named with the system's error.
int CannotRead(const std::string& name, int error) {
  std::cerr << kProgram << ": cannot read "
            << (name == "-" ? std::string("standard input") : EscapeControlCharacters(name)) << ": "
            << std::strerror(error) << '\n';
  return kExitBadOption;
}

// What the clients of `options` are made of: SOAP proxies asking `prompt` for
// credentials, REST clients with the access code that the system's sources give and
// the run's store of the products' additional services (null: memory only).
BackendParts ServiceParts(const CliOptions& options, CredentialsPrompt* prompt,
                          const std::vector<std::string>& separators,
                          std::shared_ptr<AdditionalServicesStore> additional_services = nullptr,
                          std::shared_ptr<KeptAnswers> kept_answers = nullptr) {
  BackendSources sources;
  sources.soap = InstallationProxySettings();
  sources.soap.WSDLLocation = options.wsdl;
  sources.credentials_prompt = prompt;
  sources.access_code = [choice = options.rest.choice] {
    return FindAccessCode(choice, SystemAccessCodeSources()).code;
  };
  sources.credential_store = SystemCredentialStore;
  sources.decimal_separators = separators;
  sources.additional_services = std::move(additional_services);
  sources.kept_answers = std::move(kept_answers);
  return MakeBackendParts(std::move(sources));
}

// No source gave the REST access code: what to set, and a usage error.
int NoAccessCode() {
  std::cerr << MissingAccessCodeMessage() << '\n';
  return kExitBadOption;
}

// What a batch whose rows were all run or written came to. A postal code that is no CEP
// is bad input, as on the command line.
RunOutcome BatchOutcome(const BatchSummary& summary) {
  return RunOutcome{.bad_input = summary.refused_input > 0,
                    .failed = summary.failed > 0 || summary.not_run > 0,
                    .service_error = summary.service_errors > 0};
}

// Runs the batch of `options`. A regular file is read twice: first counting its rows,
// which also finds a quoted field left open before any query; standard input ("-"), a
// pipe or a device is read once. With --jobs N, N proxies share one description.
int RunBatch(const CliOptions& options, CalcPrecoPrazoWSSoap& contract, TerminalPrompt& prompt,
             const std::vector<std::string>& separators, const StoreUse& store,
             const std::shared_ptr<AdditionalServicesStore>& additional_services,
             const std::shared_ptr<KeptAnswers>& kept_answers) {
  const std::string& name = *options.csv;
  const bool named_file = name != "-";
  const int input = named_file ? ::open(name.c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
  if (input < 0) return CannotRead(name, errno);
  const DescriptorCloser closer(named_file ? input : -1);
  std::optional<std::size_t> rows;
  struct stat status {};
  if (named_file && fstat(input, &status) == 0 && S_ISREG(status.st_mode)) {
    try {
      const std::size_t records = CountCsvRecords(input);
      rows = records == 0 ? 0 : records - 1;  // the header is no row
    } catch (const CsvSyntaxError& error) {
      std::cerr << kProgram << ": " << EscapeControlCharacters(std::string("CSV ") + error.what())
                << '\n';
      return kExitBadOption;
    } catch (const CsvReadError& error) {
      return CannotRead(name, error.error());
    }
    if (::lseek(input, 0, SEEK_SET) != 0) return CannotRead(name, errno);
  }

  std::vector<BatchWorker> workers;
  PromptGroup prompts;
  std::vector<std::unique_ptr<TerminalPrompt>> job_prompts;
  std::vector<std::unique_ptr<CalcPrecoPrazoWSSoap>> job_services;
  if (options.jobs == 1) {
    workers.push_back(BatchWorker{contract, prompt});
  } else {
    // One client per job, each with a connection of its own; SOAP proxies share one
    // description.
    // REST clients share one token: the token API takes 3 requests a second.
    const BackendChoice& choice = options.rest.choice;
    BackendParts parts =
        ServiceParts(options, nullptr, separators, additional_services, kept_answers);
    if (UsesServiceDescription(choice.api))
      parts.shared_description = SharedServiceDescription(parts.soap);
    if (!ShareRestState(choice, parts)) {
      return NoAccessCode();
    }
    for (int i = 0; i < options.jobs; ++i) {
      job_prompts.push_back(std::make_unique<TerminalPrompt>(0, stderr, &prompts));
      parts.credentials_prompt = job_prompts.back().get();
      job_services.push_back(MakeBackendService(choice, parts));
      if (!job_services.back()) {
        return NoAccessCode();
      }
      workers.push_back(BatchWorker{*job_services.back(), *job_prompts.back()});
    }
  }
  try {
    const BatchStopSignals stop_signals;
    BatchContext context{
        workers, separators, std::cout, options.separator, isatty(STDOUT_FILENO) != 0,
        stderr,  store};
    context.stop_requested = [] { return BatchStopSignals::Received() != 0; };
    const BatchSummary summary = RunCsvBatch(input, rows, options.query, context);
    FlushOrThrow(std::cout);
    std::cerr << BatchSummaryLine(summary) << '\n';
    // Stopped by a signal: the store commits what was written as the run ends.
    if (const int signal_number = BatchStopSignals::Received())
      return SignalExitStatus(signal_number);
    return ExitStatus(BatchOutcome(summary));
  } catch (const BatchInputError& error) {
    std::cout.flush();  // the rows before the fault
    std::cerr << kProgram << ": " << EscapeControlCharacters(error.what()) << '\n';
    return kExitBadOption;
  } catch (const CsvReadError& error) {
    std::cout.flush();
    return CannotRead(name, error.error());
  } catch (const OutputError& error) {
    std::cerr << kProgram << ": " << error.what() << '\n';
    return kExitFailure;
  }
}

// The exit status once standard output is written out: that of `outcome`, or a failure
// named on standard error.
int FlushedOutput(RunOutcome outcome = {}) {
  return ExitAfterFlushing(std::cout, kProgram, outcome);
}

// The services a record's code may name: the window's list, or in REST mode the
// contract's list when it is known (kept), then the REST products.
std::vector<std::string> ServiceItems(const CliOptions& options, const BackendParts& parts) {
  if (UsesProductList(options.rest.choice.api)) {
    std::vector<std::string> items = KeptContractServiceItems(options.rest.choice, parts);
    items.insert(items.end(), options.rest.choice.products.begin(),
                 options.rest.choice.products.end());
    return items;
  }
  const QueryList& list = ServicoList();
  return std::vector<std::string>(list.items.begin(), list.items.end());
}

// The decimal separators of the options; a batch also takes the decimal comma, as
// spreadsheets set to Brazilian Portuguese write numbers.
std::vector<std::string> DecimalSeparators(const CliOptions& options) {
  std::vector<std::string> separators = AcceptedDecimalSeparators();
  if (options.csv && std::find(separators.begin(), separators.end(), ",") == separators.end())
    separators.emplace_back(",");
  return separators;
}

// --listar-servicos: the contract's services, "code name" one a line or a JSON list.
int ListServices(const CliOptions& options, TerminalPrompt& prompt,
                 const std::vector<std::string>& separators) {
  std::optional<std::vector<ContractService>> services;
  try {
    services =
        ListContractServices(options.rest.choice, ServiceParts(options, &prompt, separators));
  } catch (const std::exception& error) {
    std::cerr << FailureLine(error, prompt) << '\n';
    return kExitFailure;
  }
  if (!services) {
    return NoAccessCode();
  }
  if (options.format == OutputFormat::Json)
    WriteJsonServices(std::cout, *services);
  else
    for (const ContractService& service : *services)
      std::cout << EscapeControlCharacters(service.code + " " + service.name) << '\n';
  return FlushedOutput();
}

int Run(int argc, const char* const* argv) {
  if (argc > 1 && std::string(argv[1]) == "historico") return RunHistoryCommand(argc - 1, argv + 1);
  CliOptions options;
  if (auto status = ParseCommandLine(argc, argv, options)) return *status;

  RegisterCalcPrecoPrazoContract(InstallationServiceNamespace());
  TerminalPrompt prompt;
  const std::vector<std::string> separators = DecimalSeparators(options);
  if (options.list_services) return ListServices(options, prompt, separators);
  // The store before the service: a REST service keeps the products' additional services
  // and the contract's list in it (without a store, in memory for the run).
  const std::shared_ptr<store::QuoteStore> store = OpenStore(options.store);
  const std::shared_ptr<AdditionalServicesStore> additional_services =
      LearnsAdditionalServices(options.rest.choice.api) ? store::MakeStoredAdditionalServices(store)
                                                        : nullptr;
  const std::shared_ptr<KeptAnswers> kept_answers = store ? store::MakeKeptAnswers(store) : nullptr;
  const BackendParts parts =
      ServiceParts(options, &prompt, separators, additional_services, kept_answers);
  const std::unique_ptr<CalcPrecoPrazoWSSoap> service =
      MakeBackendService(options.rest.choice, parts);
  if (!service) {
    return NoAccessCode();
  }
  CalcPrecoPrazoWSSoap& contract = *service;

  const StoreUse use{store.get(), store::QuoteContextOf(options.rest.choice, options.wsdl),
                     &options.store.policy};
  if (options.csv)
    return RunBatch(options, contract, prompt, separators, use, additional_services, kept_answers);

  store::StoredCallResult answer;
  const std::unique_ptr<cResultado>& result = answer.result;
  try {
    answer = RunStoredQuery(contract, options.query, separators, use);
  } catch (const std::exception& error) {
    std::cerr << FailureLine(error, prompt) << '\n';
    if (UsesServiceDescription(options.rest.choice.api)) {
      if (auto note = SwitchedOffServiceNote(options.wsdl, error)) std::cerr << *note << '\n';
    }
    return kExitFailure;
  }
  // A stored answer standing in for the service: the failure on standard error, the
  // answer marked.
  if (answer.failure) std::cerr << EscapeControlCharacters(FailureBoxText(*answer.failure)) << '\n';
  if (options.format == OutputFormat::Json) {
    const AnswerOrigin origin{OriginText(answer), answer.stored
                                                      ? std::optional(IsoUtcText(answer.stored_at))
                                                      : std::nullopt};
    WriteJsonReply(std::cout, result.get(), store ? &origin : nullptr);
  } else {
    if (answer.stored)
      std::cout << EscapeControlCharacters(
                       StoredAnswerLine(LocalTimeOf(answer.stored_at), answer.failure))
                << '\n';
    WriteReplyLines(std::cout, result.get(), ServiceItems(options, parts));
  }
  return FlushedOutput(RunOutcome{.service_error = HasServiceError(result.get())});
}

}  // namespace
}  // namespace consulta::cli

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const int status = consulta::cli::Run(argc, argv);
  consulta::cli::CloseRunStore();
  return status;
}
