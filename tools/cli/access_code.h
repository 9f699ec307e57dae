// Where the command line finds the REST access code, a secret that is never an option
// (it would show in the process list): CONSULTA_CODIGO_ACESSO, else the credential
// store where the window saved it (same user and base URL), else a question on the
// terminal without echo.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "consulta/backend/backend_choice.h"
#include "consulta/credential_store.h"

namespace consulta::cli {

// The sources of a real run: the process's environment, the system's store (opened only
// when the variable gives no code), the terminal `terminal_input` when it is one.
AccessCodeSources SystemAccessCodeSources(int terminal_input = 0,
                                          std::FILE* terminal_output = stderr);

// The system's store of the run, loaded and opened at the first call and shared by the
// whole run; the secrets stay in memory when the system has none. The REST token is
// kept there beside the access code.
std::shared_ptr<FallbackCredentialStore> SystemCredentialStore();

// Waits for the token writes handed to the run's store (at most the store's deadline)
// and closes it, when it was opened. Called once the queries are done.
void CloseRunStore();

// What to set when no source gives a code.
std::string MissingAccessCodeMessage();

}  // namespace consulta::cli
