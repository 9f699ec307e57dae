#include "query_fields.h"

namespace consulta::cli {

const std::array<QueryField, kQueryFieldCount>& QueryFields() {
  static const std::array<QueryField, kQueryFieldCount> fields = {{
      {"servico", &QueryInputs::servico, "40010",
       "Service code, or several codes separated by commas without blanks "
       "(40010 SEDEX Varejo, 40045 SEDEX a Cobrar Varejo, 40215 SEDEX 10 Varejo, "
       "40290 SEDEX Hoje Varejo, 41106 PAC Varejo)"},
      {"cep-origem", &QueryInputs::cep_origem, "12420010", "Origin postal code (8 digits)"},
      {"cep-destino", &QueryInputs::cep_destino, "11420010", "Destination postal code (8 digits)"},
      {"peso", &QueryInputs::peso, "1", "Weight in kg, sent exactly as given"},
      {"formato", &QueryInputs::formato, "1", "Format: 1 Caixa/Pacote, 2 Rolo/Prisma, 3 Envelope"},
      {"comprimento", &QueryInputs::comprimento, "80", "Length in cm"},
      {"altura", &QueryInputs::altura, "20", "Height in cm (0 for an envelope)"},
      {"largura", &QueryInputs::largura, "15", "Width in cm"},
      {"diametro", &QueryInputs::diametro, "79", "Diameter in cm"},
      {"mao-propria", &QueryInputs::mao_propria, "N", "Own-hand delivery: S or N"},
      {"valor-declarado", &QueryInputs::valor_declarado, "0",
       "Declared value (0 when the service is not wanted)"},
      {"aviso-recebimento", &QueryInputs::aviso_recebimento, "N", "Receipt notice: S or N"},
  }};
  return fields;
}

const QueryField* FindQueryField(std::string_view name) {
  for (const QueryField& field : QueryFields())
    if (field.name == name) return &field;
  return nullptr;
}

QueryInputs DefaultQueryInputs() {
  QueryInputs inputs;
  for (const QueryField& field : QueryFields())
    inputs.*field.text = std::string(field.default_text);
  return inputs;
}

std::optional<std::string> CheckFieldText(const QueryField& field, std::string_view text) {
  auto one_of = [&](std::initializer_list<std::string_view> choices) -> std::optional<std::string> {
    for (std::string_view choice : choices)
      if (text == choice) return std::nullopt;
    std::string list;
    for (std::string_view choice : choices) {
      if (!list.empty()) list += ", ";
      list += choice;
    }
    return std::string(field.name) + ": '" + std::string(text) + "' is not one of " + list;
  };
  if (field.text == &QueryInputs::formato) return one_of({"1", "2", "3"});
  if (field.text == &QueryInputs::mao_propria || field.text == &QueryInputs::aviso_recebimento)
    return one_of({"S", "N"});
  if (field.text == &QueryInputs::servico) {
    // The window takes the code up to the first blank; a blank here would silently drop
    // the codes after it.
    if (text.empty() || text.find_first_of(" \t") != std::string_view::npos)
      return "servico: '" + std::string(text) +
             "' must be one or more service codes separated by commas, without blanks";
  }
  return std::nullopt;
}

std::optional<std::string> CheckQueryInputs(const QueryInputs& inputs) {
  for (const QueryField& field : QueryFields())
    if (auto complaint = CheckFieldText(field, inputs.*field.text)) return complaint;
  return std::nullopt;
}

}  // namespace consulta::cli
