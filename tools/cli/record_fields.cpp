/*
 * Builds parallel name and value lists for a cServico record, Codigo first and then each text
 * field of kServicoTextFields in table order, so names and values line up by index as CSV columns.
 */
#include "record_fields.h"

namespace consulta::cli {

std::vector<std::string> RecordFieldNames() {
  std::vector<std::string> names{std::string(kCodigoField)};
  for (const ServicoTextField& field : kServicoTextFields) names.emplace_back(field.name);
  return names;
}

std::vector<std::string> RecordFieldTexts(const cServico& record) {
  std::vector<std::string> texts{std::to_string(record.Codigo)};
  // Each text is read through the table's member pointer and copied as it is, without escaping.
  for (const ServicoTextField& field : kServicoTextFields) texts.push_back(record.*field.member);
  return texts;
}

}  // namespace consulta::cli
