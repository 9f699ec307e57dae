// The back end on the command line: --api soap|rest and the REST API's settings, each as
// an option and as an environment variable, the option winning. The access code is
// never an option (see access_code.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace consulta::cli {

enum class Api { kSoap, kRest };

struct RestOptions {
  Api api = Api::kSoap;
  std::string api_text;  // as given to --api or CONSULTA_API
  std::string url;       // --api-url or CONSULTA_API_URL; empty: production
  bool homologation = false;
  std::string user;
  std::string postcard;
  std::string contract;
  std::string dr;
};

// An environment variable's value, nullopt when unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment ProcessEnvironment();

// Adds --api, --api-url, --homologacao, --usuario, --cartao-postagem, --contrato, --dr.
void AddRestOptions(CLI::App& app, RestOptions& rest);

// After parsing: fills what no option gave from the environment and checks the whole.
// Returns the complaint of a usage error (naming the option and its variable), or
// nullopt.
std::optional<std::string> FinishRestOptions(RestOptions& rest, const Environment& environment);

// The base URL the options choose.
std::string RestBaseUrl(const RestOptions& rest);

// The contract products asked in REST mode when --servico is not given ("03220,03298").
std::string DefaultRestServices();

// The REST part of --help.
std::string RestHelp();

}  // namespace consulta::cli
