#include "access_code.h"

#include <unistd.h>

#include <memory>
#include <optional>

#include "consulta/credential_store.h"
#include "keychain_loading.h"
#include "terminal_prompt.h"

namespace consulta::cli {

namespace {

// The system's store of the run, loaded and opened at the first call; the secrets stay
// in memory when the system has none. It is never destroyed: the Qt application it may
// start cannot end among the exit handlers of the process, after Qt's own.
std::shared_ptr<FallbackCredentialStore> RunStore() {
  static const auto* const store =
      new std::shared_ptr<FallbackCredentialStore>(std::make_shared<FallbackCredentialStore>(
          std::shared_ptr<CredentialStore>(LoadSystemCredentialStore())));
  return *store;
}

}  // namespace

std::function<TokenKeeping(const std::string&, const std::string&, const std::string&)>
SystemTokenKeeping() {
  return [](const std::string& base_url, const std::string& user, const std::string& postcard) {
    return KeepTokenIn(RunStore(), base_url, user, postcard);
  };
}

AccessCodeSources SystemAccessCodeSources(int terminal_input, std::FILE* terminal_output) {
  AccessCodeSources sources;
  sources.environment = ProcessEnvironment();
  sources.store = [](const std::string& base_url, const std::string& user) {
    return ReadAccessCode(*RunStore(), base_url, user);
  };
  sources.prompt = [terminal_input, terminal_output](
                       const std::string& base_url,
                       const std::string& user) -> std::optional<std::string> {
    if (!isatty(terminal_input)) return std::nullopt;
    const std::string question = "Access code of " + user + " at " + base_url + ": ";
    return AskHidden(terminal_input, terminal_output, question);
  };
  return sources;
}

std::string MissingAccessCodeMessage() {
  return std::string("consulta-prazo-cli: the REST API needs the access code: set ") +
         kAccessCodeVariable +
         ", save it in the window's settings (Configurar…, kept in the system's credential "
         "store), or run on a terminal to be asked for it";
}

}  // namespace consulta::cli
