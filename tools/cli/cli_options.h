// The command line of consulta-prazo-cli, parsed with CLI11.
#pragma once

#include <optional>
#include <string>

#include "consulta/presentation/query_inputs.h"
#include "exit_status.h"
#include "output_format.h"
#include "rest_options.h"
#include "store_options.h"

namespace consulta::cli {

inline constexpr int kMaxJobs = 64;

struct CliOptions {
  QueryInputs query;                          // the texts of the options, at the window's defaults
  std::string wsdl;                           // the service description location
  OutputFormat format = OutputFormat::Lines;  // CSV with a batch
  std::optional<std::string> csv;             // a file name, or "-" for standard input
  int jobs = 1;                               // rows of a batch run side by side
  char separator = ',';                       // of the batch's output: ',' or ';'
  bool list_services = false;                 // --listar-servicos: the contract's services
  RestOptions rest;                           // the back end, and the REST API's settings
  StoreOptions store;                         // the quote store
};

// Parses the arguments into `options`. Returns nullopt when the program should go on;
// otherwise the exit status, having printed the help, the version or (on standard
// error) what is wrong with the options.
// Settings that no option gives are read from the environment.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, CliOptions& options,
                                    const EnvironmentLookup& environment = ProcessEnvironment());

}  // namespace consulta::cli
