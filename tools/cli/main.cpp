// consulta-prazo-cli: the window's query for terminals and scripts, on the same client
// library and the same conversion and presentation code.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "access_code.h"
#include "cli_options.h"
#include "consulta/installation_settings.h"
#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/reply_presentation.h"
#include "consulta/proxy.h"
#include "consulta/registry.h"
#include "consulta/rest_service.h"
#include "csv_batch.h"
#include "decimal_separators.h"
#include "json_output.h"
#include "output_check.h"
#include "query_run.h"
#include "terminal_prompt.h"

namespace consulta::cli {
namespace {

constexpr const char* kProgram = "consulta-prazo-cli";

// The whole batch input: the named file, or standard input for "-". A file that cannot
// be opened or read (a folder, a device that refuses reads) is named with the system's
// error.
std::optional<std::string> ReadBatchInput(const std::string& name) {
  const bool from_stdin = name == "-";
  std::FILE* file = from_stdin ? stdin : std::fopen(name.c_str(), "rb");
  int error = file == nullptr ? errno : 0;
  std::string text;
  if (file != nullptr) {
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    if (std::ferror(file)) error = errno != 0 ? errno : EIO;
    if (!from_stdin) std::fclose(file);
  }
  if (error != 0) {
    std::cerr << kProgram << ": cannot read "
              << (from_stdin ? std::string("standard input") : EscapeControlCharacters(name))
              << ": " << std::strerror(error) << '\n';
    return std::nullopt;
  }
  return text;
}

// The reply's lines with the controls the service may have sent shown as escapes.
void WriteReplyLines(std::ostream& out, const cResultado* result) {
  if (result == nullptr) {
    out << kNoResultLine << '\n';
    return;
  }
  for (const std::string& line : ReplyLines(*result)) out << EscapeControlCharacters(line) << '\n';
}

// The REST client, or null when no source gives the access code.
std::unique_ptr<CalcPrecoPrazoWSSoap> MakeRestService(const RestOptions& rest,
                                                      const std::vector<std::string>& separators) {
  RestSettings settings;
  settings.base_url = RestBaseUrl(rest);
  std::optional<std::string> code =
      FindAccessCode(settings.base_url, rest.user, SystemAccessCodeSources());
  if (!code) return nullptr;
  settings.access_code = std::move(*code);
  settings.user = rest.user;
  settings.postcard = rest.postcard;
  settings.contract = rest.contract;
  settings.dr = rest.dr;
  settings.decimal_separators = separators;
  return std::make_unique<RestService>(std::move(settings));
}

int Run(int argc, const char* const* argv) {
  CliOptions options;
  if (auto status = ParseCommandLine(argc, argv, options)) return *status;

  RegisterCalcPrecoPrazoContract(InstallationServiceNamespace());
  TerminalPrompt prompt;
  const std::vector<std::string> separators = AcceptedDecimalSeparators();
  std::unique_ptr<CalcPrecoPrazoWSSoap> service;
  if (options.rest.api == Api::kRest) {
    service = MakeRestService(options.rest, separators);
    if (!service) {
      std::cerr << MissingAccessCodeMessage() << '\n';
      return kExitBadOption;
    }
  } else {
    ProxySettings settings = InstallationProxySettings();
    settings.WSDLLocation = options.wsdl;
    auto proxy = std::make_unique<ServiceProxy>(std::move(settings));
    proxy->SetCredentialsPrompt(&prompt);
    service = std::move(proxy);
  }
  CalcPrecoPrazoWSSoap& contract = *service;

  if (options.csv) {
    auto input = ReadBatchInput(*options.csv);
    if (!input) return kExitBadOption;
    try {
      const BatchSummary summary = RunCsvBatch(
          *input, options.query, BatchContext{contract, prompt, separators, std::cout, stderr});
      FlushOrThrow(std::cout);
      if (summary.failed == 0) return kExitOk;
      std::cerr << summary.failed << " of " << summary.queries << " queries failed.\n";
      return kExitFailure;
    } catch (const BatchInputError& error) {
      std::cerr << kProgram << ": " << EscapeControlCharacters(error.what()) << '\n';
      return kExitBadOption;
    } catch (const OutputError& error) {
      std::cerr << kProgram << ": " << error.what() << '\n';
      return kExitFailure;
    }
  }

  std::unique_ptr<cResultado> result;
  try {
    result = RunQuery(contract, options.query, separators);
  } catch (const std::exception& error) {
    std::cerr << FailureLine(error, prompt) << '\n';
    if (options.rest.api == Api::kSoap) {
      if (auto note = SwitchedOffServiceNote(options.wsdl, error)) std::cerr << *note << '\n';
    }
    return kExitFailure;
  }
  if (options.json)
    WriteJsonReply(std::cout, result.get());
  else
    WriteReplyLines(std::cout, result.get());
  try {
    FlushOrThrow(std::cout);
  } catch (const OutputError& error) {
    std::cerr << kProgram << ": " << error.what() << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace
}  // namespace consulta::cli

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return consulta::cli::Run(argc, argv);
}
