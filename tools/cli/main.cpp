// consulta-prazo-cli: the window's query for terminals and scripts, on the same client
// library and the same conversion and presentation code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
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
#include "csv_format.h"
#include "decimal_separators.h"
#include "json_output.h"
#include "output_check.h"
#include "query_run.h"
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
            << (name == "-" ? std::string("standard input") : EscapeControlCharacters(name))
            << ": " << std::strerror(error) << '\n';
  return kExitBadOption;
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

// The settings of the SOAP proxy that `options` ask for.
ProxySettings SoapProxySettings(const CliOptions& options) {
  ProxySettings settings = InstallationProxySettings();
  settings.WSDLLocation = options.wsdl;
  return settings;
}

// Runs the batch of `options`. A regular file is read twice: first counting its rows,
// which also finds a quoted field left open before any query; standard input ("-"), a
// pipe or a device is read once. With --jobs N, N proxies share one description.
int RunBatch(const CliOptions& options, CalcPrecoPrazoWSSoap& contract, TerminalPrompt& prompt,
             const std::vector<std::string>& separators) {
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
    const ProxySettings settings = SoapProxySettings(options);
    const auto description =
        options.rest.api == Api::kRest ? nullptr : SharedServiceDescription(settings);
    for (int i = 0; i < options.jobs; ++i) {
      job_prompts.push_back(std::make_unique<TerminalPrompt>(0, stderr, &prompts));
      if (description) {
        auto proxy = std::make_unique<ServiceProxy>(settings, description);
        proxy->SetCredentialsPrompt(job_prompts.back().get());
        job_services.push_back(std::move(proxy));
      } else {
        job_services.push_back(MakeRestService(options.rest, separators));
        if (!job_services.back()) {
          std::cerr << MissingAccessCodeMessage() << '\n';
          return kExitBadOption;
        }
      }
      workers.push_back(BatchWorker{*job_services.back(), *job_prompts.back()});
    }
  }
  try {
    const BatchSummary summary = RunCsvBatch(
        input, rows, options.query,
        BatchContext{workers, separators, std::cout, isatty(STDOUT_FILENO) != 0, stderr});
    FlushOrThrow(std::cout);
    if (summary.failed == 0) return kExitOk;
    std::cerr << summary.failed << " of " << summary.queries << " queries failed.\n";
    return kExitFailure;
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

// The reply's lines with the controls the service may have sent shown as escapes.
void WriteReplyLines(std::ostream& out, const cResultado* result) {
  if (result == nullptr) {
    out << kNoResultLine << '\n';
    return;
  }
  for (const std::string& line : ReplyLines(*result)) out << EscapeControlCharacters(line) << '\n';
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
    auto proxy = std::make_unique<ServiceProxy>(SoapProxySettings(options));
    proxy->SetCredentialsPrompt(&prompt);
    service = std::move(proxy);
  }
  CalcPrecoPrazoWSSoap& contract = *service;

  if (options.csv) return RunBatch(options, contract, prompt, separators);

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
