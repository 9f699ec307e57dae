// The lines the window and the command line print for the window's default parcel on
// the simulator, SOAP or REST alike: only the code line tells the product.
#pragma once

#include <string>
#include <string_view>

namespace consulta::testing {

inline std::string DefaultParcelLines(std::string_view codigo) {
  return "Valor = 23,75\n"
         "Prazo Entrega = 1\n"
         "Valor Mão Própria = 0,00\n"
         "Valor Aviso recebimento = 0,00\n"
         "Valor Declarado = 0,00\n"
         "Localidade possui Entrega Domiciliar = S\n"
         "Localidade possui Entrega Sabado = S\n"
         "Valor Sem Adicionais = 23,75\n"
         "Obs Fim = \n"
         "Codigo = " +
         std::string(codigo) + "\n";
}

}  // namespace consulta::testing
