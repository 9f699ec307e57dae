#include "access_code.h"

#include <unistd.h>

#include <memory>
#include <optional>

#include "consulta/credential_store.h"
#include "keychain_loading.h"
#include "terminal_prompt.h"

namespace consulta::cli {

// The store is never destroyed: the Qt application it may start cannot end among the
// exit handlers of the process, after Qt's own.
std::shared_ptr<FallbackCredentialStore> SystemCredentialStore() {
  static const auto* const store =
      new std::shared_ptr<FallbackCredentialStore>(std::make_shared<FallbackCredentialStore>(
          std::shared_ptr<CredentialStore>(LoadSystemCredentialStore())));
  return *store;
}

AccessCodeSources SystemAccessCodeSources(int terminal_input, std::FILE* terminal_output) {
  AccessCodeSources sources;
  sources.environment = ProcessEnvironment();
  sources.store = [](const std::string& base_url, const std::string& user) {
    return ReadAccessCode(*SystemCredentialStore(), base_url, user);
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
