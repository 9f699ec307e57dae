// consulta-prazo-cli: the window's query for terminals and scripts, on the same client
// library and the same conversion and presentation code.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli_options.h"
#include "consulta/app/reply_presentation.h"
#include "consulta/installation_settings.h"
#include "consulta/proxy.h"
#include "consulta/registry.h"
#include "csv_batch.h"
#include "decimal_separators.h"
#include "json_output.h"
#include "query_run.h"
#include "terminal_prompt.h"

namespace consulta::cli {
namespace {

// The whole batch input: the named file, or standard input for "-".
std::optional<std::string> ReadBatchInput(const std::string& name) {
  if (name == "-") {
    std::ostringstream text;
    text << std::cin.rdbuf();
    return std::move(text).str();
  }
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    std::cerr << "consulta-prazo-cli: cannot read " << name << ": " << std::strerror(errno) << '\n';
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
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

  if (options.csv) {
    auto input = ReadBatchInput(*options.csv);
    if (!input) return kExitBadOption;
    try {
      const BatchSummary summary =
          RunCsvBatch(*input, options.query,
                      BatchContext{proxy.Contract(), prompt, separators, std::cout, stderr});
      std::cout.flush();
      if (summary.failed == 0) return kExitOk;
      std::cerr << summary.failed << " of " << summary.queries << " queries failed.\n";
      return kExitFailure;
    } catch (const BatchInputError& error) {
      std::cerr << "consulta-prazo-cli: " << error.what() << '\n';
      return kExitBadOption;
    }
  }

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
