#include "access_code.h"

#include <unistd.h>

#include <cstdlib>

#include "terminal_prompt.h"

namespace consulta::cli {

AccessCodeSources SystemAccessCodeSources() {
  AccessCodeSources sources;
  sources.environment = []() -> std::optional<std::string> {
    const char* value = std::getenv(kAccessCodeVariable);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  sources.store = [] { return MakeSystemCredentialStore(); };
  return sources;
}

std::optional<std::string> FindAccessCode(const std::string& base_url, const std::string& user,
                                          const AccessCodeSources& sources) {
  if (sources.environment) {
    if (std::optional<std::string> code = sources.environment(); code && !code->empty())
      return code;
  }
  if (sources.store) {
    if (const std::unique_ptr<CredentialStore> store = sources.store()) {
      StoreOutcome saved = store->Read(AccessCodeKey(base_url, user));
      if (saved.Ok() && !saved.secret.empty()) return std::move(saved.secret);
    }
  }
  if (isatty(sources.terminal_input)) {
    const std::string question = "Access code of " + user + " at " + base_url + ": ";
    std::optional<std::string> code =
        AskHidden(sources.terminal_input, sources.terminal_output, question);
    if (code && !code->empty()) return code;
  }
  return std::nullopt;
}

std::string MissingAccessCodeMessage() {
  return std::string("consulta-prazo-cli: the REST API needs the access code: set ") +
         kAccessCodeVariable +
         ", save it in the window's settings (Configurar…, kept in the system's credential "
         "store), or run on a terminal to be asked for it";
}

}  // namespace consulta::cli
