/*
 * Turns a run's outcome flags into its exit status, checking them in priority order.
 */
#include "exit_status.h"

#include "consulta/presentation/stored_quote.h"

namespace consulta::cli {

int ExitStatus(const RunOutcome& outcome) {
  // A run that was both refused and failed exits 2.
  if (outcome.bad_input) return kExitBadOption;
  if (outcome.failed) return kExitFailure;
  if (outcome.service_error) return kExitServiceError;
  return kExitOk;
}

bool HasServiceError(const cResultado* result) { return !AnswersWithoutServiceError(result); }

}  // namespace consulta::cli
