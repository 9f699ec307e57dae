// The back end on the command line: --api soap|rest and the REST API's settings, each as
// an option and as an environment variable, the option winning. The access code is
// never an option (see access_code.h).
#pragma once

#include <optional>
#include <string>

#include "consulta/backend/backend_choice.h"

namespace CLI {
class App;
}

namespace consulta::cli {

struct RestOptions {
  std::string api_text;  // as given to --api or CONSULTA_API
  std::string url;       // --api-url or CONSULTA_API_URL; empty: production
  bool homologation = false;
  // The back end they choose; the user, postcard, contract and DR are read straight
  // into it, the rest by FinishRestOptions.
  BackendChoice choice;
};

// Adds --api, --api-url, --homologacao, --usuario, --cartao-postagem, --contrato, --dr.
void AddRestOptions(CLI::App& app, RestOptions& rest);

// After parsing: fills what no option gave from the environment, sets the choice's back
// end and environment and checks the whole. Returns the complaint of a usage error
// (naming the option and its variable), or nullopt.
std::optional<std::string> FinishRestOptions(RestOptions& rest,
                                             const EnvironmentLookup& environment);

// The contract products asked in REST mode when --servico is not given ("03220,03298").
std::string DefaultRestServices();

// The REST part of --help.
std::string RestHelp();

}  // namespace consulta::cli
