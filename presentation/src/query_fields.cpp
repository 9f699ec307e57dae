/*
 * Describes each query field once, in a static table with one row per field. A row joins several
 * names for the field, its form label and short title, the QueryInputs member that holds its text,
 * a getter for the matching ParcelQuery value, and a help text. FieldOf and FindCsvColumn search
 * this table, and ConvertQueryInputs walks it. QueryFieldText turns a getter's value into text.
 */
#include "consulta/presentation/query_fields.h"

#include <charconv>
#include <stdexcept>
#include <type_traits>

#include "consulta/joined.h"
#include "consulta/presentation/default_query.h"

namespace consulta {
namespace {

// The items of a list joined by ", ".
std::string ItemsText(const QueryList& list) { return Joined(list.items, ", "); }

}  // namespace

const std::array<QueryField, kQueryFieldCount>& QueryFields() {
  // Built on the first call. The service and format help texts are assembled here from ServicoList
  // and FormatoList, whose own function-local statics are created on demand at that moment, not
  // during static initialization.
  static const std::array<QueryField, kQueryFieldCount> fields = {{
      {"service_codes", "nCdServico", "servico", "servico", "servico",
       "Serviço a calcular:", "Serviço", &QueryInputs::servico,
       [](const ParcelQuery& q) -> QueryFieldValue { return q.service_codes; },
       "Service code, or several codes separated by commas without blanks (" +
           ItemsText(ServicoList()) + ")"},
      {"origin_cep", "sCepOrigem", "cep-origem", "cep-origem", "cep_origem",
       "Cep Origem:", "CEP de origem", &QueryInputs::cep_origem,
       [](const ParcelQuery& q) -> QueryFieldValue { return q.origin_cep; },
       "Origin postal code: 8 digits, hyphen and dots dropped (12420-010 as 12420010)"},
      {"destination_cep", "sCepDestino", "cep-destino", "cep-destino", "cep_destino",
       "Cep Destino:", "CEP de destino", &QueryInputs::cep_destino,
       [](const ParcelQuery& q) -> QueryFieldValue { return q.destination_cep; },
       "Destination postal code: 8 digits, hyphen and dots dropped"},
      {"weight_kg", "nVlPeso", "peso", "peso", "peso", "Peso (Kg):", "Peso (kg)",
       &QueryInputs::peso, [](const ParcelQuery& q) -> QueryFieldValue { return q.weight_kg; },
       "Weight in kg, sent exactly as given"},
      {"format", "nCdFormato", "formato", "formato", "formato", "Formato da Encomenda:", "Formato",
       &QueryInputs::formato, [](const ParcelQuery& q) -> QueryFieldValue { return q.format; },
       "Format: " + ItemsText(FormatoList())},
      {"dimensions.length", "nVlComprimento", "comprimento", "comprimento", "comprimento",
       "Comprimento (cm):", "Comprimento (cm)", &QueryInputs::comprimento,
       [](const ParcelQuery& q) -> QueryFieldValue { return q.dimensions.length; },
       "Length in cm (the REST API gets every dimension rounded up to a whole cm)"},
      {"dimensions.height", "nVlAltura", "altura", "altura", "altura",
       "Altura (cm):", "Altura (cm)", &QueryInputs::altura,
       [](const ParcelQuery& q) -> QueryFieldValue { return q.dimensions.height; },
       "Height in cm (0 for an envelope)"},
      {"dimensions.width", "nVlLargura", "largura", "largura", "largura",
       "Largura (cm):", "Largura (cm)", &QueryInputs::largura,
       [](const ParcelQuery& q) -> QueryFieldValue { return q.dimensions.width; }, "Width in cm"},
      {"dimensions.diameter", "nVlDiametro", "diametro", "diametro", "diametro",
       "Diâmetro (cm):", "Diâmetro (cm)", &QueryInputs::diametro,
       [](const ParcelQuery& q) -> QueryFieldValue { return q.dimensions.diameter; },
       "Diameter in cm"},
      {"own_hand", "sCdMaoPropria", "mao-propria", "mao-propria", "mao_propria",
       "Serviço Mão Própria:", "Mão própria", &QueryInputs::mao_propria,
       [](const ParcelQuery& q) -> QueryFieldValue { return q.own_hand; },
       "Own-hand delivery: S or N"},
      {"declared_value", "nVlValorDeclarado", "valor-declarado", "valor-declarado",
       "valor_declarado", "Valor declarado:", "Valor declarado", &QueryInputs::valor_declarado,
       [](const ParcelQuery& q) -> QueryFieldValue { return q.declared_value; },
       "Declared value (0 when the service is not wanted)"},
      {"receipt_notice", "sCdAvisoRecebimento", "aviso-recebimento", "aviso-recebimento",
       "aviso_recebimento", "Aviso Recebimento:", "Aviso de recebimento",
       &QueryInputs::aviso_recebimento,
       [](const ParcelQuery& q) -> QueryFieldValue { return q.receipt_notice; },
       "Receipt notice: S or N"},
  }};
  return fields;
}

// Compares member pointers row by row. A member with no row is a programming error, so this throws
// std::logic_error instead of returning null as FindCsvColumn does.
const QueryField& FieldOf(std::string QueryInputs::*text) {
  for (const QueryField& field : QueryFields())
    if (field.text == text) return field;
  throw std::logic_error("a member of QueryInputs without a row in the query's field table");
}

// Matches each row's CSV column name exactly, case included, and returns the first match; an
// unknown header gives nullptr.
const QueryField* FindCsvColumn(std::string_view name) {
  for (const QueryField& field : QueryFields())
    if (field.csv_column == name) return &field;
  return nullptr;
}

// Strings pass through unchanged. Numbers go through std::to_chars, which writes the shortest text
// that reads back to the same value, with a dot and no locale: 80.0 gives "80" and 1.5 gives
// "1.5".
std::string QueryFieldText(const QueryFieldValue& value) {
  return std::visit(
      [](const auto& held) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string>) {
          return held;
        } else {
          char digits[32];
          // The pointer that to_chars returns marks the end of the text it wrote, and that end
          // bounds the returned string.
          return std::string(digits, std::to_chars(digits, digits + sizeof digits, held).ptr);
        }
      },
      value);
}

}  // namespace consulta
