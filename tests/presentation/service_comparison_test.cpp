#include "consulta/presentation/service_comparison.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace consulta {
namespace {

namespace chrono = std::chrono;
using ::testing::ElementsAre;

constexpr chrono::year_month_day kThursday{chrono::year{2026}, chrono::December, chrono::day{17}};

// The fields of a record that the comparison reads.
struct RecordFields {
  RecordFields(int32_t codigo, std::string valor, std::string prazo, std::string erro = "0",
               std::string msg_erro = "", std::string domiciliar = "S", std::string sabado = "N",
               std::string obs = "")
      : codigo(codigo),
        valor(std::move(valor)),
        prazo(std::move(prazo)),
        erro(std::move(erro)),
        msg_erro(std::move(msg_erro)),
        domiciliar(std::move(domiciliar)),
        sabado(std::move(sabado)),
        obs(std::move(obs)) {}
  int32_t codigo;
  std::string valor, prazo, erro, msg_erro, domiciliar, sabado, obs;
};

std::unique_ptr<cResultado> Reply(const std::vector<RecordFields>& records) {
  auto reply = std::make_unique<cResultado>();
  for (const RecordFields& f : records) {
    auto record = std::make_unique<cServico>();
    record->Codigo = f.codigo;
    record->Valor = f.valor;
    record->PrazoEntrega = f.prazo;
    record->Erro = f.erro;
    record->MsgErro = f.msg_erro;
    record->EntregaDomiciliar = f.domiciliar;
    record->EntregaSabado = f.sabado;
    record->obsFim = f.obs;
    reply->Servicos.push_back(std::move(record));
  }
  reply->Servicos.push_back(nullptr);  // a null entry answers nothing
  return reply;
}

TEST(ServiceComparisonTest, WorkingDaysSkipWeekendsAcrossMonthsAndYears) {
  using chrono::year_month_day;
  const struct {
    year_month_day from;
    int days;
    year_month_day expected;
  } cases[] = {
      {kThursday, 0, kThursday},
      {kThursday, -3, kThursday},
      {kThursday, 1, {chrono::year{2026}, chrono::December, chrono::day{18}}},  // Friday
      {kThursday, 2, {chrono::year{2026}, chrono::December, chrono::day{21}}},  // over a weekend
      {kThursday, 6, {chrono::year{2026}, chrono::December, chrono::day{25}}},
      {kThursday, 11, {chrono::year{2027}, chrono::January, chrono::day{1}}},
      // Asked on a Saturday or a Sunday: the next Monday is the first working day.
      {{chrono::year{2026}, chrono::December, chrono::day{19}},
       1,
       {chrono::year{2026}, chrono::December, chrono::day{21}}},
      {{chrono::year{2026}, chrono::December, chrono::day{20}},
       5,
       {chrono::year{2026}, chrono::December, chrono::day{25}}},
      // A leap day is an ordinary working day.
      {{chrono::year{2024}, chrono::February, chrono::day{28}},
       1,
       {chrono::year{2024}, chrono::February, chrono::day{29}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DayMonthYear(c.from) + " + " + std::to_string(c.days));
    EXPECT_EQ(DayMonthYear(AddWorkingDays(c.from, c.days)), DayMonthYear(c.expected));
  }
}

TEST(ServiceComparisonTest, TheCodesOfTheListAreJoinedForOneQuery) {
  EXPECT_EQ(JoinedServiceCodes({"40010 SEDEX Varejo", "41106 PAC Varejo"}), "40010,41106");
  EXPECT_EQ(JoinedServiceCodes({"03220 SEDEX", "04227"}), "03220,04227");
  EXPECT_EQ(JoinedServiceCodes({}), "");
}

// Records come in any order and REST codes carry a leading zero; a warning keeps its
// price; an error without a price has no deadline; an item nobody answered says so.
TEST(ServiceComparisonTest, EachItemGetsTheRecordOfItsCode) {
  const auto reply = Reply({
      {3298, "19,47", "6"},
      {3220, "1.021,38", "1", "0", "", "S", "S", "Entrega em área com restrição."},
      {4227, "21,00", "8", "011", "Entrega em área restrita.", "N", "N"},
      {3158, "0,00", "0", "-6", "Serviço indisponível para o trecho informado."},
      {3140, "0,00", "3", "-1", "", "", ""},
  });
  const std::vector<ComparisonRow> rows =
      ComparisonRows({"03220 SEDEX", "03298 PAC", "04227 MINI ENVIOS", "03158 SEDEX 10",
                      "03140 SEDEX 12", "03204"},
                     *reply, kThursday);
  ASSERT_EQ(rows.size(), 6u);

  EXPECT_EQ(rows[0].code, "03220");
  EXPECT_EQ(rows[0].name, "SEDEX");
  EXPECT_EQ(rows[0].price, "R$ 1.021,38");
  EXPECT_EQ(rows[0].price_cents, 102138);
  EXPECT_EQ(rows[0].deadline, "1 dia útil");
  EXPECT_EQ(rows[0].delivery_date, "18/12/2026");
  EXPECT_EQ(rows[0].home_delivery, "Sim");
  EXPECT_EQ(rows[0].saturday, "Sim");
  EXPECT_EQ(rows[0].note, "Entrega em área com restrição.");
  EXPECT_FALSE(rows[0].error);

  EXPECT_EQ(rows[1].name, "PAC");
  EXPECT_EQ(rows[1].price, "R$ 19,47");
  EXPECT_EQ(rows[1].deadline, "6 dias úteis");
  EXPECT_EQ(rows[1].delivery_date, "25/12/2026");
  EXPECT_EQ(rows[1].saturday, "Não");
  EXPECT_EQ(rows[1].note, "");

  // A warning beside a real price: both shown.
  EXPECT_TRUE(rows[2].error);
  EXPECT_EQ(rows[2].price, "R$ 21,00");
  EXPECT_EQ(rows[2].deadline, "8 dias úteis");
  EXPECT_EQ(rows[2].note, "Erro 011: Entrega em área restrita.");

  // An error without a price: neither price nor deadline, the service's message.
  EXPECT_TRUE(rows[3].error);
  EXPECT_FALSE(rows[3].price_cents);
  EXPECT_EQ(rows[3].price, "");
  EXPECT_FALSE(rows[3].working_days);
  EXPECT_EQ(rows[3].deadline, "");
  EXPECT_EQ(rows[3].delivery_date, "");
  EXPECT_EQ(rows[3].note, "Erro -6: Serviço indisponível para o trecho informado.");

  // No message: the code's explanation; no flags: nothing said.
  EXPECT_FALSE(rows[4].working_days);
  EXPECT_EQ(rows[4].home_delivery, "");
  EXPECT_EQ(rows[4].note, "Erro -1: Código de serviço inválido");

  EXPECT_EQ(rows[5].name, "03204");
  EXPECT_TRUE(rows[5].error);
  EXPECT_EQ(rows[5].note, "Sem resposta do serviço para este código");
}

std::vector<std::string> Codes(const std::vector<ComparisonRow>& rows) {
  std::vector<std::string> codes;
  for (const ComparisonRow& row : rows) codes.push_back(row.code);
  return codes;
}

TEST(ServiceComparisonTest, TheLastDayAServiceStatesIsTheEstimatedDate) {
  auto reply = Reply({{3220, "21,38", "4"}, {3298, "19,47", "6"}, {4227, "9,00", "2"}});
  reply->Servicos[0]->latest_delivery_date = "2026-12-24";  // stated by the service
  reply->Servicos[1]->latest_delivery_date = "2026-13-01";  // no date: counted
  const auto rows = ComparisonRows({"03220 SEDEX", "03298 PAC", "04227 MINI"}, *reply, kThursday);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].delivery_date, "24/12/2026");
  EXPECT_EQ(rows[0].deadline, "4 dias úteis");
  EXPECT_EQ(rows[1].delivery_date, "25/12/2026");
  EXPECT_EQ(rows[2].delivery_date, "21/12/2026");
}

TEST(ServiceComparisonTest, SortingPutsTheCheapestOrFastestFirstAndRowsWithoutLast) {
  const auto reply = Reply({
      {1, "30,00", "2"},
      {2, "19,47", "6"},
      {3, "0,00", "0", "-6", "Fora de área."},
      {4, "19,47", "4"},
      {5, "100,00", "1"},
      {6, "9,90", "", "-888", "Sem prazo."},
  });
  std::vector<ComparisonRow> rows =
      ComparisonRows({"1 A", "2 B", "3 C", "4 D", "5 E", "6 F", "7 G"}, *reply, kThursday);

  SortRows(rows, ComparisonOrder::Price);
  // Equal prices: the shorter deadline first. Without a price: last, as they were.
  EXPECT_THAT(Codes(rows), ElementsAre("6", "4", "2", "1", "5", "3", "7"));

  SortRows(rows, ComparisonOrder::Deadline);
  EXPECT_THAT(Codes(rows), ElementsAre("5", "1", "4", "2", "6", "3", "7"));

  SortRows(rows, ComparisonOrder::Price);
  EXPECT_THAT(Codes(rows), ElementsAre("6", "4", "2", "1", "5", "3", "7"));
}

TEST(ServiceComparisonTest, TheCustomerTextAndTheCsvFollowTheRows) {
  const auto reply = Reply({
      {41106, "19,47", "6"},
      {40010, "0,00", "0", "-6", "Serviço indisponível, \"trecho\" sem atendimento."},
      {40215, "55,10", "", "011", "Entrega restrita."},
  });
  std::vector<ComparisonRow> rows = ComparisonRows(
      {"40010 SEDEX Varejo", "41106 PAC Varejo", "40215 SEDEX 10 Varejo"}, *reply, kThursday);
  SortRows(rows, ComparisonOrder::Price);

  // Only services with a price, for the customer; without a deadline, the price alone.
  EXPECT_EQ(CustomerText(rows),
            "PAC Varejo – R$ 19,47 – 6 dias úteis\n"
            "SEDEX 10 Varejo – R$ 55,10\n");

  EXPECT_EQ(ComparisonCsv(rows),
            "codigo,servico,preco,prazo_dias_uteis,entrega_estimada,entrega_domiciliar,"
            "entrega_sabado,observacao\r\n"
            "41106,PAC Varejo,\"19,47\",6,25/12/2026,Sim,Não,\r\n"
            "40215,SEDEX 10 Varejo,\"55,10\",,,Sim,Não,Erro 011: Entrega restrita.\r\n"
            "40010,SEDEX Varejo,,,,Sim,Não,"
            "\"Erro -6: Serviço indisponível, \"\"trecho\"\" sem atendimento.\"\r\n");
  EXPECT_EQ(CustomerText({}), "");
}

// A spreadsheet opening the export must not run what a service wrote: a cell that
// begins like a formula gets a "'" in front, whatever column it is in.
TEST(ServiceComparisonTest, TheCsvKeepsAServicesTextFromRunningAsAFormula) {
  const auto reply = Reply({
      {41106, "19,47", "6", "0", "", "S", "N", "=HYPERLINK(\"http://x\";\"y\")"},
      {40010, "22,00", "2", "0", "", "N", "N", "-cmd"},
  });
  const std::vector<ComparisonRow> rows =
      ComparisonRows({"41106 PAC Varejo", "40010 =1+1"}, *reply, kThursday);

  EXPECT_EQ(ComparisonCsv(rows),
            "codigo,servico,preco,prazo_dias_uteis,entrega_estimada,entrega_domiciliar,"
            "entrega_sabado,observacao\r\n"
            "41106,PAC Varejo,\"19,47\",6,25/12/2026,Sim,Não,"
            "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"\r\n"
            "40010,'=1+1,\"22,00\",2,21/12/2026,Não,Não,'-cmd\r\n");
}

}  // namespace
}  // namespace consulta
