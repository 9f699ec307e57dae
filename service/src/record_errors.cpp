/*
 * Decides whether a reply answered without a service error: an Erro of "", "0", "010" or "011"
 * counts as answered, and any other value as an error; null records are skipped, and a result with
 * no records fails.
 */
#include "consulta/record_errors.h"

#include <string_view>

namespace consulta {

bool IsServiceErrorRecord(const cServico& record) {
  for (std::string_view answered : {"", "0", "010", "011"})
    if (record.Erro == answered) return false;
  return true;
}

bool AnswersWithoutServiceError(const cResultado* result) {
  if (result == nullptr) return false;
  bool any_record = false;
  for (const auto& record : result->Servicos) {
    if (!record) continue;
    if (IsServiceErrorRecord(*record)) return false;
    any_record = true;
  }
  return any_record;
}

}  // namespace consulta
