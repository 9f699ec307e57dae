#include "rest_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "consulta/rest_service.h"

namespace consulta::cli {
namespace {

// One REST setting: its option, its variable, and where it goes.
struct RestSetting {
  const char* option;
  const char* variable;
  std::string RestOptions::*value;
};

constexpr RestSetting kSettings[] = {
    {"--api", "CONSULTA_API", &RestOptions::api_text},
    {"--api-url", "CONSULTA_API_URL", &RestOptions::url},
    {"--usuario", "CONSULTA_USUARIO", &RestOptions::user},
    {"--cartao-postagem", "CONSULTA_CARTAO_POSTAGEM", &RestOptions::postcard},
    {"--contrato", "CONSULTA_CONTRATO", &RestOptions::contract},
    {"--dr", "CONSULTA_DR", &RestOptions::dr},
};

const RestSetting& SettingOf(std::string RestOptions::*value) {
  for (const RestSetting& setting : kSettings)
    if (setting.value == value) return setting;
  std::abort();
}

std::string Naming(std::string RestOptions::*value) {
  const RestSetting& setting = SettingOf(value);
  return std::string(setting.option) + " or " + setting.variable;
}

}  // namespace

Environment ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

void AddRestOptions(CLI::App& app, RestOptions& rest) {
  app.add_option("--api", rest.api_text,
                 "Back end: soap (the price service's contract) or rest (the REST API for "
                 "contract customers); also CONSULTA_API")
      ->type_name("soap|rest")
      ->default_str("soap");
  auto* url =
      app.add_option("--api-url", rest.url, "REST: base URL of the API; also CONSULTA_API_URL")
          ->type_name("URL")
          ->default_str(std::string(kRestProductionUrl));
  app.add_flag("--homologacao", rest.homologation,
               "REST: the homologation base " + std::string(kRestHomologationUrl))
      ->excludes(url);
  app.add_option("--usuario", rest.user, "REST: portal user; also CONSULTA_USUARIO")
      ->type_name("USER");
  app.add_option("--cartao-postagem", rest.postcard,
                 "REST: postcard number; also CONSULTA_CARTAO_POSTAGEM")
      ->type_name("NUMBER");
  app.add_option("--contrato", rest.contract,
                 "REST: contract number (optional); also CONSULTA_CONTRATO")
      ->type_name("NUMBER");
  app.add_option("--dr", rest.dr, "REST: the contract's DR; also CONSULTA_DR")->type_name("NUMBER");
}

std::optional<std::string> FinishRestOptions(RestOptions& rest, const Environment& environment) {
  for (const RestSetting& setting : kSettings) {
    std::string& value = rest.*setting.value;
    // --homologacao beats the variable of the base URL as --api-url does.
    if (setting.value == &RestOptions::url && rest.homologation) continue;
    if (value.empty()) value = environment(setting.variable).value_or("");
  }
  if (rest.api_text.empty() || rest.api_text == "soap") {
    rest.api = Api::kSoap;
    return std::nullopt;
  }
  if (rest.api_text != "rest")
    return Naming(&RestOptions::api_text) + ": '" + rest.api_text + "' is neither soap nor rest";
  rest.api = Api::kRest;
  if (rest.user.empty()) return "--api rest needs the user: " + Naming(&RestOptions::user);
  if (rest.postcard.empty())
    return "--api rest needs the postcard number: " + Naming(&RestOptions::postcard);
  if (!rest.contract.empty() && rest.dr.empty())
    return "a contract needs its DR: " + Naming(&RestOptions::dr);
  const std::string url = RestBaseUrl(rest);
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
    return Naming(&RestOptions::url) + ": '" + url + "' is not an http or https URL";
  return std::nullopt;
}

std::string RestBaseUrl(const RestOptions& rest) {
  if (rest.homologation) return std::string(kRestHomologationUrl);
  if (!rest.url.empty()) return rest.url;
  return std::string(kRestProductionUrl);
}

std::string DefaultRestServices() {
  std::string codes;
  for (const RestProduct& product : DefaultRestProducts()) {
    if (!codes.empty()) codes += ",";
    codes += product.code;
  }
  return codes;
}

std::string RestHelp() {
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
         "its rows.\n"
         "The access code is never an option: it comes from CONSULTA_CODIGO_ACESSO, else\n"
         "from the credential store where the window saved it, else from a question on\n"
         "the terminal (not shown as typed); with none of these the command exits with 2.\n"
         "Against the simulator (consulta-prazo-sim --port 8531, whose test account is\n"
         "user sim, access code sim-codigo, postcard 0000000000):\n"
         "  export CONSULTA_CODIGO_ACESSO=sim-codigo\n"
         "  consulta-prazo-cli --api rest --api-url http://127.0.0.1:8531 --usuario sim \\\n"
         "      --cartao-postagem 0000000000 --servico 03220";
}

}  // namespace consulta::cli
