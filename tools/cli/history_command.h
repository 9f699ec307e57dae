// consulta-prazo-cli historico: the queries kept in the quote store, newest first, as
// lines, JSON or CSV.
#pragma once

#include "consulta/backend/backend_choice.h"

namespace consulta::cli {

// The arguments after "historico". Returns the exit status.
int RunHistoryCommand(int argc, const char* const* argv,
                      const EnvironmentLookup& environment = ProcessEnvironment());

}  // namespace consulta::cli
