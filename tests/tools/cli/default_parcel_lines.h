// The lines the window and the command line print for the window's default parcel on
// the simulator, SOAP or REST alike: only the code line tells the product, and the
// price tells a contract price (90% of the counter's 23,75) from the counter's.
#pragma once

#include <string>
#include <string_view>

namespace consulta::testing {

inline constexpr std::string_view kContractPrice = "21,38";

inline std::string DefaultParcelLines(std::string_view codigo, std::string_view valor = "23,75") {
  return "Valor = " + std::string(valor) +
         "\n"
         "Prazo Entrega = 1\n"
         "Valor Mão Própria = 0,00\n"
         "Valor Aviso recebimento = 0,00\n"
         "Valor Declarado = 0,00\n"
         "Localidade possui Entrega Domiciliar = S\n"
         "Localidade possui Entrega Sabado = S\n"
         "Valor Sem Adicionais = " +
         std::string(valor) +
         "\n"
         "Obs Fim = \n"
         "Codigo = " +
         std::string(codigo) + "\n";
}

}  // namespace consulta::testing
