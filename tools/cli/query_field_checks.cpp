/*
 * Checks query texts against the length limit and the codes of the window's lists, and reduces
 * postal codes to digits in place. CheckQueryInputs runs CheckFieldText over every field of the
 * table in order, and CleanCepField rewrites only the two postal-code fields. Complaints name the
 * field by its option.
 */
#include "query_field_checks.h"

#include "consulta/echoed_value.h"
#include "consulta/joined.h"
#include "consulta/presentation/default_query.h"

#include <vector>

namespace consulta::cli {
namespace {

// The complaint that `text` is none of the codes of the list's items, or nullopt.
std::optional<std::string> OneOfCodes(const QueryField& field, std::string_view text,
                                      const QueryList& list) {
  // Codes are gathered while scanning; a match returns at once, so the complete list only reaches
  // the complaint when no code matched.
  std::vector<std::string> codes;
  for (std::string_view item : list.items) {
    codes.push_back(CodeOfItem(std::string(item)));
    if (text == codes.back()) return std::nullopt;
  }
  return std::string(field.option) + ": '" + Echoed(text) + "' is not one of " +
         Joined(codes, ", ");
}

}  // namespace

QueryInputs DefaultQueryInputs() {
  // CodeOfItem reduces servico and formato to their codes, the form that OneOfCodes and the
  // servico check compare against.
  QueryInputs inputs = InitialQueryInputs();
  inputs.servico = CodeOfItem(inputs.servico);
  inputs.formato = CodeOfItem(inputs.formato);
  return inputs;
}

std::optional<std::string> CheckFieldText(const QueryField& field, std::string_view text) {
  // The length check runs first and for every field, so an over-long text is refused before any
  // list comparison.
  if (auto complaint = OverLongInput(field.option, text)) return complaint;
  if (field.text == &QueryInputs::formato) return OneOfCodes(field, text, FormatoList());
  if (field.text == &QueryInputs::mao_propria) return OneOfCodes(field, text, MaoPropriaList());
  if (field.text == &QueryInputs::aviso_recebimento)
    return OneOfCodes(field, text, AvisoRecebimentoList());
  if (field.text == &QueryInputs::servico) {
    // The window takes the code up to the first blank; a blank here would silently drop
    // the codes after it.
    if (text.empty() || text.find_first_of(" \t") != std::string_view::npos)
      return std::string(field.option) + ": '" + Echoed(text) +
             "' must be one or more service codes separated by commas, without blanks";
  }
  return std::nullopt;
}

std::optional<std::string> CleanCepField(const QueryField& field, std::string& text) {
  if (field.text != &QueryInputs::cep_origem && field.text != &QueryInputs::cep_destino)
    return std::nullopt;
  if (auto complaint = OverLongInput(field.option, text)) return complaint;
  // CepDigits gives nullopt for a text that is not a postal code; text is replaced only on
  // success, so a refused field keeps what the caller gave.
  std::optional<std::string> digits = CepDigits(text);
  if (!digits) return CepComplaint(field.option, text);
  text = std::move(*digits);
  return std::nullopt;
}

std::optional<std::string> CheckQueryInputs(const QueryInputs& inputs) {
  for (const QueryField& field : QueryFields())
    if (auto complaint = CheckFieldText(field, inputs.*field.text)) return complaint;
  return std::nullopt;
}

}  // namespace consulta::cli
