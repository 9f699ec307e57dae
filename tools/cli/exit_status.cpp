#include "exit_status.h"

#include <string_view>

namespace consulta::cli {

int ExitStatus(const RunOutcome& outcome) {
  if (outcome.bad_input) return kExitBadOption;
  if (outcome.failed) return kExitFailure;
  if (outcome.service_error) return kExitServiceError;
  return kExitOk;
}

bool IsServiceError(const cServico& record) {
  for (std::string_view answered : {"", "0", "010", "011"})
    if (record.Erro == answered) return false;
  return true;
}

bool HasServiceError(const cResultado* result) {
  if (result == nullptr) return true;
  bool any_record = false;
  for (const auto& record : result->Servicos) {
    if (!record) continue;
    if (IsServiceError(*record)) return true;
    any_record = true;
  }
  return !any_record;
}

}  // namespace consulta::cli
