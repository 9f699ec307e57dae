/*
 * Turns a service reply into display lines. For each record ReplyLines adds either the value lines
 * or the error code with its message, then the explanation from a fixed table of error codes when
 * the code is listed. After an error whose Valor still holds a price, it adds the value lines as
 * well. ErrorCodeExplanation and HoldsPrice are also used by the service comparison.
 */
#include "consulta/presentation/reply_presentation.h"

#include <array>
#include <utility>

namespace consulta {

const std::string kNoResultLine = "Nenhum resultado retornado pelo webservice.";

namespace {

// One row of the error table: the code exactly as the service sends it, and an explanation that
// begins with a space because it is appended straight after the code.
struct ErrorCodeRow {
  std::string code;
  std::string explanation;
};

// The service's error codes in table order. "-24", "-28" and "008" share the
// explanations of "-12", "-15" and "-6".
const std::array<ErrorCodeRow, 52>& ErrorCodeTable() {
  // Codes are matched as whole strings, so "7" and "007" are separate rows and "-01" matches
  // nothing. Each code appears once, so the order of the rows does not affect a lookup.
  static const std::array<ErrorCodeRow, 52> table = {{
      {"-1", " Código de serviço inválido"},
      {"-2", " CEP de origem inválido"},
      {"-3", " CEP de destino inválido"},
      {"-4", " Peso excedido"},
      {"-5", " O Valor Declarado não deve exceder R$ 10.000,00"},
      {"-6", " Serviço indisponível para o trecho informado"},
      {"-7", " O Valor Declarado é obrigatório para este serviço"},
      {"-8", " Este serviço não aceita Mão Própria"},
      {"-9", " Este serviço não aceita Aviso de Recebimento"},
      {"-10", " Precificação indisponível para o trecho informado"},
      {"-11",
       " Para definição do preço deverão ser informados, também, o comprimento, a largura e "
       "altura do objeto em centímetros (cm)."},
      {"-12", " Comprimento inválido."},
      {"-13", " Largura inválida."},
      {"-14", " Altura inválida."},
      {"-15", " O comprimento não pode ser maior que 105 cm."},
      {"-16", " A largura não pode ser maior que 105 cm."},
      {"-17", " A altura não pode ser maior que 105 cm."},
      {"-18", " A altura não pode ser inferior a 2 cm."},
      {"-20", " A largura não pode ser inferior a 11 cm."},
      {"-22", " O comprimento não pode ser inferior a 16 cm."},
      {"-23", " A soma resultante do comprimento + largura + altura não deve superar a 200 cm."},
      {"-24", " Comprimento inválido."},
      {"-25", " Diâmetro inválido"},
      {"-26", " Informe o comprimento."},
      {"-27", " Informe o diâmetro."},
      {"-28", " O comprimento não pode ser maior que 105 cm."},
      {"-29", " O diâmetro não pode ser maior que 91 cm."},
      {"-30", " O comprimento não pode ser inferior a 18 cm."},
      {"-31", " O diâmetro não pode ser inferior a 5 cm."},
      {"-32", " A soma resultante do comprimento + o dobro do diâmetro não deve superar a 200 cm."},
      {"-33", " Sistema temporariamente fora do ar. Favor tentar mais tarde."},
      {"-34", " Código Administrativo ou Senha inválidos."},
      {"-35", " Senha incorreta."},
      {"-36", " Cliente não possui contrato vigente com os Correios."},
      {"-37", " Cliente não possui serviço ativo em seu contrato."},
      {"-38", " Serviço indisponível para este código administrativo."},
      {"-39", " Peso excedido para o formato envelope"},
      {"-40",
       " Para definicao do preco deverao ser informados, tambem, o comprimento e a largura e "
       "altura do objeto em centimetros (cm)."},
      {"-41", " O comprimento nao pode ser maior que 60 cm."},
      {"-42", " O comprimento nao pode ser inferior a 16 cm."},
      {"-43", " A soma resultante do comprimento + largura nao deve superar a 120 cm."},
      {"-44", " A largura nao pode ser inferior a 11 cm."},
      {"-45", " A largura nao pode ser maior que 60 cm."},
      {"-888", " Erro ao calcular a tarifa"},
      {"006", " Localidade de origem não abrange o serviço informado"},
      {"007", " Localidade de destino não abrange o serviço informado"},
      {"008", " Serviço indisponível para o trecho informado"},
      {"009", " CEP inicial pertencente a Área de Risco."},
      {"010", " Área com entrega temporariamente sujeita a prazo diferenciado."},
      {"011", " CEP inicial e final pertencentes a Área de Risco"},
      {"7", " Serviço indisponível, tente mais tarde"},
      {"99", " Outros erros diversos do .Net"},
  }};
  return table;
}

// Ten lines in a fixed order, each field's text as received; only Codigo is a number and goes
// through std::to_string.
void AppendValueLines(const cServico& servico, std::vector<std::string>& lines) {
  lines.push_back("Valor = " + servico.Valor);
  lines.push_back("Prazo Entrega = " + servico.PrazoEntrega);
  lines.push_back("Valor Mão Própria = " + servico.ValorMaoPropria);
  lines.push_back("Valor Aviso recebimento = " + servico.ValorAvisoRecebimento);
  lines.push_back("Valor Declarado = " + servico.ValorValorDeclarado);
  lines.push_back("Localidade possui Entrega Domiciliar = " + servico.EntregaDomiciliar);
  lines.push_back("Localidade possui Entrega Sabado = " + servico.EntregaSabado);
  lines.push_back("Valor Sem Adicionais = " + servico.ValorSemAdicionais);
  lines.push_back("Obs Fim = " + servico.obsFim);
  lines.push_back("Codigo = " + std::to_string(servico.Codigo));
}

}  // namespace

// True when the text holds any digit from 1 to 9. So "0,00", "0" and an empty value count as no
// price, while "19,47" counts as one.
bool HoldsPrice(std::string_view valor) {
  return valor.find_first_of("123456789") != std::string_view::npos;
}

// A linear search of the static table, so the returned pointer stays valid. nullptr means the code
// is not listed, which is the case for the success code "0".
const std::string* ErrorCodeExplanation(std::string_view code) {
  for (const auto& row : ErrorCodeTable()) {
    if (row.code == code) return &row.explanation;
  }
  return nullptr;
}

void AppendReplyLines(const cServico& servico, std::vector<std::string>& lines) {
  const std::string& code = servico.Erro;
  // Compared exactly with "0", without trimming, so a padded code takes the error branch.
  if (code == "0") {
    AppendValueLines(servico, lines);
  } else {
    lines.push_back(code + " " + servico.MsgErro);
  }
  // For example, an Erro of "-4" adds "Erro código:-4 Peso excedido".
  if (const std::string* explanation = ErrorCodeExplanation(code)) {
    lines.push_back("Erro código:" + code + *explanation);
  }
  // An error record whose Valor still holds a price gets the value lines after its explanation.
  if (code != "0" && HoldsPrice(servico.Valor)) AppendValueLines(servico, lines);
}

std::vector<std::string> ReplyLines(const cResultado& resultado) {
  std::vector<std::string> lines;
  for (const auto& servico : resultado.Servicos) {
    // Null records are skipped, and a reply with no records gives an empty list.
    if (servico) AppendReplyLines(*servico, lines);
  }
  return lines;
}

}  // namespace consulta
