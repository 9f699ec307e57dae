/*
 * Declares the REST options on the command line, then, after parsing, fills the empty ones from
 * environment variables, picks the environment and the API, and checks what REST needs.
 * AddRestOptions must run before parsing and FinishRestOptions after it. kSettings ties each
 * option to its variable and to the RestOptions field it fills, so the same table serves the
 * filling and the wording of complaints, which name both option and variable.
 */
#include "rest_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <string_view>

#include "consulta/echoed_value.h"
#include "consulta/joined.h"
#include "consulta/rest_service.h"

namespace consulta::cli {
namespace {

// One REST setting: its option, its variable, and where it goes.
struct RestSetting {
  std::string_view option;
  const char* variable;
  // A capture-free lambda converts to this function pointer, which lets kSettings be constexpr
  // while still handing out a writable reference into the caller's RestOptions.
  std::string& (*value)(RestOptions&);
};

constexpr RestSetting kSettings[] = {
    {"--api", "CONSULTA_API", [](RestOptions& rest) -> std::string& { return rest.api_text; }},
    {"--api-url", "CONSULTA_API_URL", [](RestOptions& rest) -> std::string& { return rest.url; }},
    {"--usuario", "CONSULTA_USUARIO",
     [](RestOptions& rest) -> std::string& { return rest.choice.user; }},
    {"--cartao-postagem", "CONSULTA_CARTAO_POSTAGEM",
     [](RestOptions& rest) -> std::string& { return rest.choice.postcard; }},
    {"--contrato", "CONSULTA_CONTRATO",
     [](RestOptions& rest) -> std::string& { return rest.choice.contract; }},
    {"--dr", "CONSULTA_DR", [](RestOptions& rest) -> std::string& { return rest.choice.dr; }},
};

// "--usuario or CONSULTA_USUARIO".
std::string Naming(std::string_view option) {
  // Callers must pass an option of kSettings, since any other aborts the program; "--dr" gives
  // "--dr or CONSULTA_DR".
  for (const RestSetting& setting : kSettings)
    if (setting.option == option) return std::string(option) + " or " + setting.variable;
  std::abort();
}

// The environment the options choose: --homologacao, else another base URL when one is
// given, else production.
void ChooseEnvironment(RestOptions& rest) {
  BackendChoice& choice = rest.choice;
  // Homologation is tested first, so it wins over a base URL even when that URL came from
  // CONSULTA_API_URL.
  if (rest.homologation) {
    choice.environment = RestEnvironment::Homologation;
  } else if (!rest.url.empty()) {
    choice.environment = RestEnvironment::Other;
    // rest.url may hold the option's value or, once FinishRestOptions has filled it, the
    // variable's.
    choice.other_url = rest.url;
  } else {
    choice.environment = RestEnvironment::Production;
  }
}

}  // namespace

void AddRestOptions(CLI::App& app, RestOptions& rest) {
  // default_str only sets the default shown in the help; an api_text left empty is read as soap by
  // FinishRestOptions.
  app.add_option("--api", rest.api_text,
                 "Back end: soap (the price service's contract) or rest (the REST API for "
                 "contract customers); also CONSULTA_API")
      ->type_name("soap|rest")
      ->default_str(std::string(BackendApiName(BackendApi::Soap)));
  auto* url =
      app.add_option("--api-url", rest.url, "REST: base URL of the API; also CONSULTA_API_URL")
          ->type_name("URL")
          ->default_str(std::string(kRestProductionUrl));
  // The parser refuses --homologacao together with --api-url on the command line; only the
  // variable's URL reaches the skip in FinishRestOptions.
  app.add_flag("--homologacao", rest.homologation,
               "REST: the homologation base " + std::string(kRestHomologationUrl))
      ->excludes(url);
  app.add_option("--usuario", rest.choice.user, "REST: portal user; also CONSULTA_USUARIO")
      ->type_name("USER");
  app.add_option("--cartao-postagem", rest.choice.postcard,
                 "REST: postcard number; also CONSULTA_CARTAO_POSTAGEM")
      ->type_name("NUMBER");
  app.add_option("--contrato", rest.choice.contract,
                 "REST: contract number (optional); also CONSULTA_CONTRATO")
      ->type_name("NUMBER");
  app.add_option("--dr", rest.choice.dr, "REST: the contract's DR; also CONSULTA_DR")
      ->type_name("NUMBER");
}

std::optional<std::string> FinishRestOptions(RestOptions& rest,
                                             const EnvironmentLookup& environment) {
  for (const RestSetting& setting : kSettings) {
    // --homologacao beats the variable of the base URL as --api-url does.
    if (setting.option == "--api-url" && rest.homologation) continue;
    std::string& value = setting.value(rest);
    // Only empty values are filled, which is how an option beats its variable; an option given as
    // an empty text counts as unset, and an unset variable leaves the value empty.
    if (value.empty()) value = environment(setting.variable).value_or("");
  }
  // The environment is chosen after the variables are read, so CONSULTA_API_URL alone can select
  // Other.
  ChooseEnvironment(rest);
  BackendChoice& choice = rest.choice;
  const std::optional<BackendApi> api =
      rest.api_text.empty() ? BackendApi::Soap : BackendApiNamed(rest.api_text);
  if (!api) return Naming("--api") + ": '" + Echoed(rest.api_text) + "' is neither soap nor rest";
  choice.api = *api;
  switch (*api) {
    // SOAP returns without further checks, so the user, postcard, contract and DR are only
    // required for REST.
    case BackendApi::Soap:
      return std::nullopt;
    case BackendApi::Rest:
      break;
  }
  if (choice.user.empty()) return "--api rest needs the user: " + Naming("--usuario");
  if (choice.postcard.empty())
    return "--api rest needs the postcard number: " + Naming("--cartao-postagem");
  // A contract without a DR is refused, while a DR without a contract passes.
  if (!choice.contract.empty() && choice.dr.empty())
    return "a contract needs its DR: " + Naming("--dr");
  const std::string url = RestBaseUrl(choice);
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
    return Naming("--api-url") + ": '" + EchoedUrl(url) + "' is not an http or https URL";
  return std::nullopt;
}

std::string DefaultRestServices() {
  // The codes are joined with a bare comma, the blank-free form the servico check accepts.
  std::vector<std::string> codes;
  for (const RestProduct& product : DefaultRestProducts()) codes.push_back(product.code);
  return Joined(codes, ",");
}

std::string RestHelp() {
  // The URL and the default product codes come from the same constants and products the options
  // use, so the help follows them.
  return "REST API (contract customers): --api rest (or CONSULTA_API=rest) asks the\n"
         "operator's REST API instead of the SOAP service, with the contract's portal\n"
         "user (--usuario, CONSULTA_USUARIO), the postcard number (--cartao-postagem,\n"
         "CONSULTA_CARTAO_POSTAGEM) and, optionally, the contract and its DR (--contrato,\n"
         "--dr; CONSULTA_CONTRATO, CONSULTA_DR). The base URL is\n" +
         std::string(kRestProductionUrl) +
         " unless --homologacao or --api-url URL\n"
         "(CONSULTA_API_URL) says otherwise. An option beats its variable. --servico\n"
         "then takes the contract's product codes (default " +
         DefaultRestServices() +
         ");\n"
         "the outputs are those of SOAP mode, and a batch asks for one token for all\n"
         "its rows, whatever --jobs. Without --contrato the contract and DR of the\n"
         "postcard (from the token) price every item. Dimensions go rounded up to whole\n"
         "cm; a product's declared-value service is the one the API lists for it, and a\n"
         "service the product cannot go without is added and noted in the reply.\n"
         "--listar-servicos lists the contract's services (code and name; --json).\n"
         "The access code is never an option: it comes from CONSULTA_CODIGO_ACESSO, else\n"
         "from the credential store where the window saved it, else from a question on\n"
         "the terminal (not shown as typed); with none of these the command exits with 2.\n"
         "Against the simulator (consulta-prazo-sim --port 8531, whose test account is\n"
         "user sim, access code sim-codigo, postcard 0000000000):\n"
         "  export CONSULTA_CODIGO_ACESSO=sim-codigo\n"
         "  consulta-prazo-cli --api rest --api-url http://127.0.0.1:8531 --usuario sim \\\n"
         "      --cartao-postagem 0000000000 --servico 03220\n"
         "and the contract's services: the same with --listar-servicos instead of --servico.";
}

}  // namespace consulta::cli
