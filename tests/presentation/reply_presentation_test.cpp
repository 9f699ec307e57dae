#include "consulta/presentation/reply_presentation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace consulta {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::unique_ptr<cServico> ErrorRecord(const std::string& erro, const std::string& msg) {
  auto servico = std::make_unique<cServico>();
  servico->Erro = erro;
  servico->MsgErro = msg;
  return servico;
}

std::vector<std::string> LinesOf(std::unique_ptr<cServico> servico) {
  cResultado resultado;
  resultado.Servicos.push_back(std::move(servico));
  return ReplyLines(resultado);
}

TEST(ReplyLinesTest, EmptyServicosGiveNoLines) {
  cResultado resultado;
  EXPECT_THAT(ReplyLines(resultado), IsEmpty());
}

TEST(ReplyLinesTest, RecordWithValuesGivesTenLinesInOrder) {
  auto servico = std::make_unique<cServico>();
  servico->Codigo = 40010;
  servico->Valor = "26,00";
  servico->PrazoEntrega = "1";
  servico->ValorMaoPropria = "0,00";
  servico->ValorAvisoRecebimento = "0,00";
  servico->ValorValorDeclarado = "0,00";
  servico->EntregaDomiciliar = "S";
  servico->EntregaSabado = "S";
  servico->Erro = "0";
  servico->MsgErro = "ignored";
  servico->ValorSemAdicionais = "26,00";
  servico->obsFim = "";
  EXPECT_THAT(LinesOf(std::move(servico)),
              ElementsAre("Valor = 26,00", "Prazo Entrega = 1", "Valor Mão Própria = 0,00",
                          "Valor Aviso recebimento = 0,00", "Valor Declarado = 0,00",
                          "Localidade possui Entrega Domiciliar = S",
                          "Localidade possui Entrega Sabado = S", "Valor Sem Adicionais = 26,00",
                          "Obs Fim = ", "Codigo = 40010"));
}

TEST(ReplyLinesTest, EmptyFieldsGiveBareLabelsAndNegativeCodesKeepTheirSign) {
  auto servico = std::make_unique<cServico>();
  servico->Erro = "0";
  servico->Codigo = -7;
  EXPECT_THAT(
      LinesOf(std::move(servico)),
      ElementsAre("Valor = ", "Prazo Entrega = ", "Valor Mão Própria = ",
                  "Valor Aviso recebimento = ", "Valor Declarado = ",
                  "Localidade possui Entrega Domiciliar = ", "Localidade possui Entrega Sabado = ",
                  "Valor Sem Adicionais = ", "Obs Fim = ", "Codigo = -7"));
}

struct ErrorCase {
  std::string erro;
  std::vector<std::string> expected;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << "Erro '" << c.erro << "'"; }

class ErrorLinesTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorLinesTest, ErrorLineThenExplanationWhenKnown) {
  EXPECT_EQ(LinesOf(ErrorRecord(GetParam().erro, "mensagem do serviço")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLinesTest,
    ::testing::Values(
        ErrorCase{"-3", {"-3 mensagem do serviço", "Erro código:-3 CEP de destino inválido"}},
        ErrorCase{"-12", {"-12 mensagem do serviço", "Erro código:-12 Comprimento inválido."}},
        ErrorCase{"-24", {"-24 mensagem do serviço", "Erro código:-24 Comprimento inválido."}},
        ErrorCase{"-28",
                  {"-28 mensagem do serviço",
                   "Erro código:-28 O comprimento não pode ser maior que 105 cm."}},
        ErrorCase{"008",
                  {"008 mensagem do serviço",
                   "Erro código:008 Serviço indisponível para o trecho informado"}},
        ErrorCase{"-6",
                  {"-6 mensagem do serviço",
                   "Erro código:-6 Serviço indisponível para o trecho informado"}},
        ErrorCase{
            "7", {"7 mensagem do serviço", "Erro código:7 Serviço indisponível, tente mais tarde"}},
        ErrorCase{"007",
                  {"007 mensagem do serviço",
                   "Erro código:007 Localidade de destino não abrange o serviço informado"}},
        ErrorCase{"-888",
                  {"-888 mensagem do serviço", "Erro código:-888 Erro ao calcular a tarifa"}},
        ErrorCase{"99", {"99 mensagem do serviço", "Erro código:99 Outros erros diversos do .Net"}},
        ErrorCase{
            "-45",
            {"-45 mensagem do serviço", "Erro código:-45 A largura nao pode ser maior que 60 cm."}},
        // Codes the table does not hold: the error line alone.
        ErrorCase{"-19", {"-19 mensagem do serviço"}},
        ErrorCase{"-21", {"-21 mensagem do serviço"}}, ErrorCase{"8", {"8 mensagem do serviço"}},
        ErrorCase{"09", {"09 mensagem do serviço"}}, ErrorCase{" -3", {" -3 mensagem do serviço"}},
        ErrorCase{"-3 ", {"-3  mensagem do serviço"}}, ErrorCase{"", {" mensagem do serviço"}},
        ErrorCase{"00", {"00 mensagem do serviço"}}));

// A record in error with Valor `valor`, the other value fields as a restricted-area
// reply of the real service fills them.
std::unique_ptr<cServico> PricedErrorRecord(const std::string& erro, const std::string& valor) {
  auto servico = ErrorRecord(erro, "sujeito a condições especiais de entrega");
  servico->Codigo = 4510;
  servico->Valor = valor;
  servico->PrazoEntrega = "12";
  servico->ValorMaoPropria = "0,00";
  servico->ValorAvisoRecebimento = "0,00";
  servico->ValorValorDeclarado = "0,00";
  servico->EntregaDomiciliar = "S";
  servico->EntregaSabado = "N";
  servico->ValorSemAdicionais = valor;
  servico->obsFim = "acréscimo de até 5 dias úteis";
  return servico;
}

std::vector<std::string> ValueLinesOf(const std::string& valor) {
  return {"Valor = " + valor,
          "Prazo Entrega = 12",
          "Valor Mão Própria = 0,00",
          "Valor Aviso recebimento = 0,00",
          "Valor Declarado = 0,00",
          "Localidade possui Entrega Domiciliar = S",
          "Localidade possui Entrega Sabado = N",
          "Valor Sem Adicionais = " + valor,
          "Obs Fim = acréscimo de até 5 dias úteis",
          "Codigo = 4510"};
}

struct PricedErrorCase {
  std::string erro;
  std::string valor;
  bool shows_values;
};

void PrintTo(const PricedErrorCase& c, std::ostream* os) {
  *os << "Erro '" << c.erro << "' Valor '" << c.valor << "'";
}

class PricedErrorLinesTest : public ::testing::TestWithParam<PricedErrorCase> {};

TEST_P(PricedErrorLinesTest, ValueLinesFollowTheErrorOnlyWhenValorHoldsANonZeroDigit) {
  const PricedErrorCase& c = GetParam();
  std::vector<std::string> expected = {c.erro + " sujeito a condições especiais de entrega"};
  if (const std::string* explanation = ErrorCodeExplanation(c.erro)) {
    expected.push_back("Erro código:" + c.erro + *explanation);
  }
  if (c.shows_values) {
    for (auto& line : ValueLinesOf(c.valor)) expected.push_back(std::move(line));
  }
  EXPECT_EQ(LinesOf(PricedErrorRecord(c.erro, c.valor)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PricedErrorLinesTest,
    ::testing::Values(
        // The recorded restricted-area replies: a warning code with a real price.
        PricedErrorCase{"011", "21,00", true}, PricedErrorCase{"011", "53,10", true},
        PricedErrorCase{"010", "175,05", true}, PricedErrorCase{"010", "0,01", true},
        // Codes outside the table: the values follow the error line directly.
        PricedErrorCase{"-21", "9", true}, PricedErrorCase{"-888", "1.234,50", true},
        // No price: the error and its explanation alone.
        PricedErrorCase{"011", "0,00", false}, PricedErrorCase{"-3", "0", false},
        PricedErrorCase{"-888", "", false}, PricedErrorCase{"-4", "0.00", false},
        PricedErrorCase{"99", " - ", false}));

TEST(ErrorCodeTableTest, HasItsRowsInOrderAndSharedExplanations) {
  const std::vector<std::string> codes = {
      "-1",  "-2",  "-3",  "-4",  "-5",   "-6",  "-7",  "-8",  "-9",  "-10", "-11", "-12", "-13",
      "-14", "-15", "-16", "-17", "-18",  "-20", "-22", "-23", "-24", "-25", "-26", "-27", "-28",
      "-29", "-30", "-31", "-32", "-33",  "-34", "-35", "-36", "-37", "-38", "-39", "-40", "-41",
      "-42", "-43", "-44", "-45", "-888", "006", "007", "008", "009", "010", "011", "7",   "99"};
  ASSERT_EQ(codes.size(), 52u);
  for (const auto& code : codes) {
    const std::string* explanation = ErrorCodeExplanation(code);
    ASSERT_NE(explanation, nullptr) << code;
    EXPECT_EQ(explanation->front(), ' ') << code;
  }
  EXPECT_EQ(*ErrorCodeExplanation("-24"), *ErrorCodeExplanation("-12"));
  EXPECT_EQ(*ErrorCodeExplanation("-28"), *ErrorCodeExplanation("-15"));
  EXPECT_EQ(*ErrorCodeExplanation("008"), *ErrorCodeExplanation("-6"));
  EXPECT_EQ(*ErrorCodeExplanation("-11"),
            " Para definição do preço deverão ser informados, também, o comprimento, a largura "
            "e altura do objeto em centímetros (cm).");
  EXPECT_EQ(*ErrorCodeExplanation("-40"),
            " Para definicao do preco deverao ser informados, tambem, o comprimento e a largura "
            "e altura do objeto em centimetros (cm).");
  for (const char* absent : {"-19", "-21", "0", "", "6", "-0", "-3 "}) {
    EXPECT_EQ(ErrorCodeExplanation(absent), nullptr) << absent;
  }
}

TEST(ReplyLinesTest, SeveralRecordsFollowOneAnotherAndNullEntriesAreSkipped) {
  cResultado resultado;
  auto ok = std::make_unique<cServico>();
  ok->Erro = "0";
  ok->Codigo = 41106;
  ok->Valor = "18,30";
  resultado.Servicos.push_back(ErrorRecord("-1", "Codigo de servico invalido"));
  resultado.Servicos.push_back(nullptr);
  resultado.Servicos.push_back(std::move(ok));
  resultado.Servicos.push_back(ErrorRecord("-21", "x"));
  const auto lines = ReplyLines(resultado);
  ASSERT_EQ(lines.size(), 2u + 10u + 1u);
  EXPECT_EQ(lines[0], "-1 Codigo de servico invalido");
  EXPECT_EQ(lines[1], "Erro código:-1 Código de serviço inválido");
  EXPECT_EQ(lines[2], "Valor = 18,30");
  EXPECT_EQ(lines[11], "Codigo = 41106");
  EXPECT_EQ(lines[12], "-21 x");
}

TEST(ReplyLinesTest, NoResultLine) {
  EXPECT_EQ(kNoResultLine, "Nenhum resultado retornado pelo webservice.");
}

}  // namespace
}  // namespace consulta
