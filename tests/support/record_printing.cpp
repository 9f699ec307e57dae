/*
 * Compares and prints cServico records field by field, walking kServicoTextFields through pointers
 * to members so that both cover the same text fields besides Codigo.
 */
#include "record_printing.h"

#include <iomanip>

namespace consulta {

bool operator==(const cServico& a, const cServico& b) {
  if (a.Codigo != b.Codigo) return false;
  for (const ServicoTextField& field : kServicoTextFields)
    if (a.*field.member != b.*field.member) return false;
  return true;
}

void PrintTo(const cServico& record, std::ostream* out) {
  *out << '{' << kCodigoField << ": " << record.Codigo;
  for (const ServicoTextField& field : kServicoTextFields)
    *out << ", " << field.name << ": " << std::quoted(record.*field.member);
  *out << '}';
}

}  // namespace consulta
