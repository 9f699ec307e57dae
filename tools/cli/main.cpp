// consulta-prazo-cli: the window's query for terminals and scripts, on the same client
// library and the same conversion and presentation code.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli_options.h"
#include "consulta/app/reply_presentation.h"
#include "consulta/installation_settings.h"
#include "consulta/proxy.h"
#include "consulta/registry.h"
#include "csv_batch.h"
#include "csv_format.h"
#include "decimal_separators.h"
#include "json_output.h"
#include "query_run.h"
#include "terminal_prompt.h"

namespace consulta::cli {
namespace {

// Runs the batch of `options`. A regular file is read twice: first counting its rows,
// which also finds a quoted field left open before any query; standard input ("-"), a
// pipe or a device is read once. With --jobs N, N proxies share one description.
int RunBatch(const CliOptions& options, ServiceProxy& proxy, TerminalPrompt& prompt,
             std::span<const std::string> separators) {
  const std::string& name = *options.csv;
  std::ifstream file;
  std::optional<std::size_t> rows;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) {
      std::cerr << "consulta-prazo-cli: cannot read " << name << ": " << std::strerror(errno)
                << '\n';
      return kExitBadOption;
    }
  }
  std::error_code not_regular;
  if (name != "-" && std::filesystem::is_regular_file(name, not_regular)) {
    try {
      const std::size_t records = CountCsvRecords(file);
      rows = records == 0 ? 0 : records - 1;  // the header is no row
    } catch (const CsvSyntaxError& error) {
      std::cerr << "consulta-prazo-cli: CSV " << error.what() << '\n';
      return kExitBadOption;
    }
    file.clear();
    file.seekg(0);
  }
  std::istream& input = name == "-" ? std::cin : file;

  std::vector<BatchWorker> workers;
  PromptGroup prompts;
  std::vector<std::unique_ptr<TerminalPrompt>> job_prompts;
  std::vector<std::unique_ptr<ServiceProxy>> job_proxies;
  if (options.jobs == 1) {
    workers.push_back(BatchWorker{proxy.Contract(), prompt});
  } else {
    // One proxy per job, each with a connection of its own, all on one description.
    const auto description = SharedServiceDescription(proxy.Settings());
    for (int i = 0; i < options.jobs; ++i) {
      job_prompts.push_back(std::make_unique<TerminalPrompt>(0, stderr, &prompts));
      job_proxies.push_back(std::make_unique<ServiceProxy>(proxy.Settings(), description));
      job_proxies.back()->SetCredentialsPrompt(job_prompts.back().get());
      workers.push_back(BatchWorker{job_proxies.back()->Contract(), *job_prompts.back()});
    }
  }
  try {
    const BatchSummary summary = RunCsvBatch(
        input, rows, options.query,
        BatchContext{workers, separators, std::cout, isatty(STDOUT_FILENO) != 0, stderr});
    std::cout.flush();
    if (!std::cout) return kExitFailure;
    if (summary.failed == 0) return kExitOk;
    std::cerr << summary.failed << " of " << summary.queries << " queries failed.\n";
    return kExitFailure;
  } catch (const BatchInputError& error) {
    std::cout.flush();
    std::cerr << "consulta-prazo-cli: " << error.what() << '\n';
    return kExitBadOption;
  }
}

void WriteReplyLines(std::ostream& out, const cResultado* result) {
  if (result == nullptr) {
    out << kNoResultLine << '\n';
    return;
  }
  for (const std::string& line : ReplyLines(*result)) out << line << '\n';
}

int Run(int argc, const char* const* argv) {
  CliOptions options;
  if (auto status = ParseCommandLine(argc, argv, options)) return *status;

  RegisterCalcPrecoPrazoContract(InstallationServiceNamespace());
  ProxySettings settings = InstallationProxySettings();
  settings.WSDLLocation = options.wsdl;
  ServiceProxy proxy(std::move(settings));
  TerminalPrompt prompt;
  proxy.SetCredentialsPrompt(&prompt);
  const std::vector<std::string> separators = AcceptedDecimalSeparators();

  if (options.csv) return RunBatch(options, proxy, prompt, separators);

  std::unique_ptr<cResultado> result;
  try {
    result = RunQuery(proxy.Contract(), options.query, separators);
  } catch (const std::exception& error) {
    std::cerr << FailureLine(error, prompt) << '\n';
    return kExitFailure;
  }
  if (options.json)
    WriteJsonReply(std::cout, result.get());
  else
    WriteReplyLines(std::cout, result.get());
  std::cout.flush();
  return std::cout ? kExitOk : kExitFailure;
}

}  // namespace
}  // namespace consulta::cli

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return consulta::cli::Run(argc, argv);
}
