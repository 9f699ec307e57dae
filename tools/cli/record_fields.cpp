#include "record_fields.h"

namespace consulta::cli {

const std::array<RecordField, 12>& RecordFields() {
  static const std::array<RecordField, 12> fields = {{
      {"Codigo", &cServico::Codigo},
      {"Valor", &cServico::Valor},
      {"PrazoEntrega", &cServico::PrazoEntrega},
      {"ValorMaoPropria", &cServico::ValorMaoPropria},
      {"ValorAvisoRecebimento", &cServico::ValorAvisoRecebimento},
      {"ValorValorDeclarado", &cServico::ValorValorDeclarado},
      {"EntregaDomiciliar", &cServico::EntregaDomiciliar},
      {"EntregaSabado", &cServico::EntregaSabado},
      {"Erro", &cServico::Erro},
      {"MsgErro", &cServico::MsgErro},
      {"ValorSemAdicionais", &cServico::ValorSemAdicionais},
      {"obsFim", &cServico::obsFim},
  }};
  return fields;
}

std::string RecordFieldText(const cServico& record, const RecordField& field) {
  if (auto number = std::get_if<int32_t cServico::*>(&field.member))
    return std::to_string(record.**number);
  return record.*std::get<std::string cServico::*>(field.member);
}

}  // namespace consulta::cli
