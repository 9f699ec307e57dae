/*
 * Holds the fixed option lists of the query form and the values the form starts with. Each list is
 * a function-local static, built on its first call, so the references returned stay valid for the
 * rest of the run. InitialQueryInputs fills the list-backed fields from each list's SelectedItem.
 */
#include "consulta/presentation/default_query.h"

#include <array>
#include <string>

namespace consulta {
namespace {

constexpr std::array<std::string_view, 5> kServicoItems = {
    "40010 SEDEX Varejo", "40045 SEDEX a Cobrar Varejo", "40215 SEDEX 10 Varejo",
    "40290 SEDEX Hoje Varejo", "41106 PAC Varejo"};
constexpr std::array<std::string_view, 3> kFormatoItems = {"1 Caixa/Pacote", "2 Rolo/Prisma",
                                                           "3 Envelope"};
// Both yes/no lists share these items and are built with the same second value, 1.
constexpr std::array<std::string_view, 2> kYesNoItems = {"S", "N"};

}  // namespace

const QueryList& ServicoList() {
  static const QueryList list{kServicoItems, 0};
  return list;
}

const QueryList& FormatoList() {
  static const QueryList list{kFormatoItems, 0};
  return list;
}

const QueryList& MaoPropriaList() {
  static const QueryList list{kYesNoItems, 1};
  return list;
}

const QueryList& AvisoRecebimentoList() {
  static const QueryList list{kYesNoItems, 1};
  return list;
}

QueryInputs InitialQueryInputs() {
  QueryInputs inputs;
  // The service and format inputs get the whole item text, code and label together;
  // ConvertQueryInputs later cuts it down to the code with CodeOfItem.
  inputs.servico = std::string(ServicoList().SelectedItem());
  inputs.cep_origem = "12420010";
  inputs.cep_destino = "11420010";
  inputs.peso = "1";
  inputs.formato = std::string(FormatoList().SelectedItem());
  inputs.comprimento = "80";
  inputs.altura = "20";
  inputs.largura = "15";
  inputs.diametro = "79";
  inputs.mao_propria = std::string(MaoPropriaList().SelectedItem());
  inputs.valor_declarado = "0";
  inputs.aviso_recebimento = std::string(AvisoRecebimentoList().SelectedItem());
  return inputs;
}

}  // namespace consulta
