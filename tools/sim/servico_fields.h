// The wire names of the cServico fields in declaration order, shared by the reply
// writer and the service description. Codigo, the one integer field, comes first and
// is not in the table.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "consulta/contract.h"

namespace consulta::sim {

inline constexpr std::string_view kCodigoField = "Codigo";

struct ServicoTextField {
  std::string_view name;
  std::string cServico::*member;
  bool price;  // a price field: left out of the replies of the deadline operations
};

inline constexpr std::array<ServicoTextField, 11> kServicoTextFields{{
    {"Valor", &cServico::Valor, true},
    {"PrazoEntrega", &cServico::PrazoEntrega, false},
    {"ValorMaoPropria", &cServico::ValorMaoPropria, true},
    {"ValorAvisoRecebimento", &cServico::ValorAvisoRecebimento, true},
    {"ValorValorDeclarado", &cServico::ValorValorDeclarado, true},
    {"EntregaDomiciliar", &cServico::EntregaDomiciliar, false},
    {"EntregaSabado", &cServico::EntregaSabado, false},
    {"Erro", &cServico::Erro, false},
    {"MsgErro", &cServico::MsgErro, false},
    {"ValorSemAdicionais", &cServico::ValorSemAdicionais, true},
    {"obsFim", &cServico::obsFim, false},
}};

}  // namespace consulta::sim
