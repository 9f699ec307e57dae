/*
 * Holds the query's field table, pairing each name with its QueryInputs member and its help text,
 * built once on first use. It also provides lookup by name and the same checks as the option-based
 * ones, except that complaints name the field by its table name. The table's list help texts are
 * built from the window's lists, so they change along with those lists.
 */
#include "query_fields.h"

#include "consulta/echoed_value.h"
#include "consulta/presentation/default_query.h"

namespace consulta::cli {
namespace {

// The items of a list joined by ", ".
std::string ItemsText(const QueryList& list) {
  // Adds the separator before every item but the first; an empty list gives an empty text.
  std::string text;
  for (std::string_view item : list.items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return text;
}

// The complaint that `text` is none of the codes of the list's items, or nullopt.
std::optional<std::string> OneOfCodes(const QueryField& field, std::string_view text,
                                      const QueryList& list) {
  // Choices are joined while scanning and a match returns early; for example formato "4" against
  // codes 1, 2 and 3 gives "formato: '4' is not one of 1, 2, 3".
  std::string choices;
  for (std::string_view item : list.items) {
    const std::string code = CodeOfItem(std::string(item));
    if (text == code) return std::nullopt;
    if (!choices.empty()) choices += ", ";
    choices += code;
  }
  return std::string(field.name) + ": '" + Echoed(text) + "' is not one of " + choices;
}

}  // namespace

const std::array<QueryField, kQueryFieldCount>& QueryFields() {
  // A function-local static, so it is built on the first call; the reference returned and the
  // pointers that FindQueryField hands out stay valid for the rest of the program.
  static const std::array<QueryField, kQueryFieldCount> fields = {{
      {"servico", &QueryInputs::servico,
       "Service code, or several codes separated by commas without blanks (" +
           ItemsText(ServicoList()) + ")"},
      {"cep-origem", &QueryInputs::cep_origem,
       "Origin postal code: 8 digits, hyphen and dots dropped (12420-010 as 12420010)"},
      {"cep-destino", &QueryInputs::cep_destino,
       "Destination postal code: 8 digits, hyphen and dots dropped"},
      {"peso", &QueryInputs::peso, "Weight in kg, sent exactly as given"},
      {"formato", &QueryInputs::formato, "Format: " + ItemsText(FormatoList())},
      {"comprimento", &QueryInputs::comprimento,
       "Length in cm (the REST API gets every dimension rounded up to a whole cm)"},
      {"altura", &QueryInputs::altura, "Height in cm (0 for an envelope)"},
      {"largura", &QueryInputs::largura, "Width in cm"},
      {"diametro", &QueryInputs::diametro, "Diameter in cm"},
      {"mao-propria", &QueryInputs::mao_propria, "Own-hand delivery: S or N"},
      {"valor-declarado", &QueryInputs::valor_declarado,
       "Declared value (0 when the service is not wanted)"},
      {"aviso-recebimento", &QueryInputs::aviso_recebimento, "Receipt notice: S or N"},
  }};
  return fields;
}

const QueryField* FindQueryField(std::string_view name) {
  // An exact, case-sensitive comparison over the table; an unknown name gives nullptr, which
  // callers must check.
  for (const QueryField& field : QueryFields())
    if (field.name == name) return &field;
  return nullptr;
}

QueryInputs DefaultQueryInputs() {
  // CodeOfItem turns the list defaults into bare codes, the form that CheckFieldText accepts for
  // formato and servico.
  QueryInputs inputs = InitialQueryInputs();
  inputs.servico = CodeOfItem(inputs.servico);
  inputs.formato = CodeOfItem(inputs.formato);
  return inputs;
}

std::optional<std::string> CheckFieldText(const QueryField& field, std::string_view text) {
  // Length first, for every field, so an over-long text never reaches the list checks.
  if (auto complaint = OverLongInput(field.name, text)) return complaint;
  if (field.text == &QueryInputs::formato) return OneOfCodes(field, text, FormatoList());
  if (field.text == &QueryInputs::mao_propria) return OneOfCodes(field, text, MaoPropriaList());
  if (field.text == &QueryInputs::aviso_recebimento)
    return OneOfCodes(field, text, AvisoRecebimentoList());
  // Unlike the other list fields, servico accepts any comma-separated codes; only an empty text, a
  // space or a tab is refused, so unknown codes pass here.
  if (field.text == &QueryInputs::servico) {
    // The window takes the code up to the first blank; a blank here would silently drop
    // the codes after it.
    if (text.empty() || text.find_first_of(" \t") != std::string_view::npos)
      return "servico: '" + Echoed(text) +
             "' must be one or more service codes separated by commas, without blanks";
  }
  return std::nullopt;
}

std::optional<std::string> CleanCepField(const QueryField& field, std::string& text) {
  if (field.text != &QueryInputs::cep_origem && field.text != &QueryInputs::cep_destino)
    return std::nullopt;
  if (auto complaint = OverLongInput(field.name, text)) return complaint;
  // A failed CepDigits leaves text untouched; only a valid postal code overwrites it with its
  // digits.
  std::optional<std::string> digits = CepDigits(text);
  if (!digits) return CepComplaint(field.name, text);
  text = std::move(*digits);
  return std::nullopt;
}

std::optional<std::string> CheckQueryInputs(const QueryInputs& inputs) {
  for (const QueryField& field : QueryFields())
    if (auto complaint = CheckFieldText(field, inputs.*field.text)) return complaint;
  return std::nullopt;
}

}  // namespace consulta::cli
