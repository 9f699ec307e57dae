// Where the command line finds the REST access code, a secret that is never an option
// (it would show in the process list): CONSULTA_CODIGO_ACESSO, else the credential
// store where the window saved it (same user and base URL), else a question on the
// terminal without echo.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "consulta/credential_store.h"

namespace consulta::cli {

inline constexpr char kAccessCodeVariable[] = "CONSULTA_CODIGO_ACESSO";

struct AccessCodeSources {
  // The variable's value, nullopt when unset.
  std::function<std::optional<std::string>()> environment;
  // The credential store, made only when the variable gives no code.
  std::function<std::unique_ptr<CredentialStore>()> store;
  int terminal_input = 0;  // asked there when it is a terminal
  std::FILE* terminal_output = stderr;
};

// The sources of a real run: the process's environment, the system's store, the terminal.
AccessCodeSources SystemAccessCodeSources();

// The code for the user at the base URL, or nullopt when no source gives one.
std::optional<std::string> FindAccessCode(const std::string& base_url, const std::string& user,
                                          const AccessCodeSources& sources);

// What to set when no source gives a code.
std::string MissingAccessCodeMessage();

}  // namespace consulta::cli
