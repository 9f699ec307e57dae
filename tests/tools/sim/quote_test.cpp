// The simulator's reply records: prices with their fees, lists of services, errors.
#include "quote.h"

#include <gtest/gtest.h>

#include "record_printing.h"
#include "worked_example.h"

namespace consulta::sim {
namespace {

using consulta::testing::WorkedExampleQuery;

// The worked example yields one record for 40010: price 23,75, a deadline of one day, every fee
// "0,00" and Erro "0"; amounts are written with a decimal comma.
TEST(SimQuote, PriceAndDeadlineOfTheDefaultQuery) {
  const auto records = Quote(QueryKind::PriceAndDeadline, WorkedExampleQuery());
  ASSERT_EQ(records.size(), 1u);
  const cServico& r = records[0];
  EXPECT_EQ(r, (cServico{.Codigo = 40010,
                         .Valor = "23,75",
                         .PrazoEntrega = "1",
                         .ValorMaoPropria = "0,00",
                         .ValorAvisoRecebimento = "0,00",
                         .ValorValorDeclarado = "0,00",
                         .EntregaDomiciliar = "S",
                         .EntregaSabado = "S",
                         .Erro = "0",
                         .MsgErro = "",
                         .ValorSemAdicionais = "23,75",
                         .obsFim = ""}));
}

TEST(SimQuote, ValorIsFreightPlusTheFees) {
  ParcelQuery q = WorkedExampleQuery();
  q.own_hand = "S";
  // A lowercase s counts as yes here as well.
  q.receipt_notice = "s";
  q.declared_value = 9000;
  q.weight_kg = "2,5";  // three kilograms charged
  // Valor is 30,55 + 5,50 + 4,30 + 63,00 = 103,35, the freight plus the three fees.
  const cServico r = Quote(QueryKind::PriceAndDeadline, q).at(0);
  EXPECT_EQ(r.ValorSemAdicionais, "30,55");  // 23,75 + 2 x 3,40
  EXPECT_EQ(r.ValorMaoPropria, "5,50");
  EXPECT_EQ(r.ValorAvisoRecebimento, "4,30");
  EXPECT_EQ(r.ValorValorDeclarado, "63,00");
  EXPECT_EQ(r.Valor, "103,35");
}

TEST(SimQuote, OneRecordPerCodeInListOrder) {
  ParcelQuery q = WorkedExampleQuery();
  // Codes are split on commas and stripped of spaces; 04014 reads as 4014, an unknown code keeps
  // its number with -1, and the empty entry and "abc" become Codigo 0 with -1, so every entry,
  // empty or not, gets its own record in list order.
  q.service_codes = "41106, 40010 ,99999,04014,,abc";
  const auto records = Quote(QueryKind::PriceAndDeadline, q);
  ASSERT_EQ(records.size(), 6u);
  const struct {
    int32_t codigo;
    const char* erro;
  } expected[] = {{41106, "0"}, {40010, "0"}, {99999, "-1"}, {4014, "0"}, {0, "-1"}, {0, "-1"}};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].Codigo, expected[i].codigo) << i;
    EXPECT_EQ(records[i].Erro, expected[i].erro) << i;
  }
  // 41106 gets its own deadline and no Saturday delivery, so the flags come from each service
  // rather than from the query.
  EXPECT_EQ(records[0].PrazoEntrega, "5");
  EXPECT_EQ(records[0].EntregaSabado, "N");
  EXPECT_EQ(records[2].MsgErro, "Código de serviço inválido.");
}

TEST(SimQuote, ErrorRecordsLookLikeTheService) {
  ParcelQuery q = WorkedExampleQuery();
  // 80 kg breaks the weight limit; the refused record keeps its Codigo but has zeroed amounts,
  // deadline "0" and empty delivery flags.
  q.weight_kg = "80";
  const cServico r = Quote(QueryKind::PriceAndDeadline, q).at(0);
  EXPECT_EQ(r.Codigo, 40010);
  EXPECT_EQ(r.Erro, "-4");
  EXPECT_EQ(r.MsgErro, "Peso excedido.");
  EXPECT_EQ(r.Valor, "0,00");
  EXPECT_EQ(r.PrazoEntrega, "0");
  EXPECT_EQ(r.ValorSemAdicionais, "0,00");
  EXPECT_EQ(r.EntregaDomiciliar, "");
  EXPECT_EQ(r.EntregaSabado, "");
}

TEST(SimQuote, DestinationWithoutHomeDeliveryKeepsItsPrice) {
  ParcelQuery q = WorkedExampleQuery();
  // This destination gives Erro "010" while the price stays 23,75 and home delivery is "N": a
  // notice rather than a refusal, its text repeated in obsFim.
  q.destination_cep = "11420975";
  const cServico r = Quote(QueryKind::PriceAndDeadline, q).at(0);
  EXPECT_EQ(r.Erro, "010");
  EXPECT_EQ(r.EntregaDomiciliar, "N");
  EXPECT_EQ(r.Valor, "23,75");
  EXPECT_FALSE(r.MsgErro.empty());
  EXPECT_EQ(r.obsFim, r.MsgErro);
}

TEST(SimQuote, EachKindFillsItsOwnFields) {
  ParcelQuery q = WorkedExampleQuery();
  // A deadline query leaves the money fields empty and a price query leaves the deadline empty,
  // rather than filling them with zeros.
  const cServico deadline = Quote(QueryKind::Deadline, q).at(0);
  EXPECT_EQ(deadline.PrazoEntrega, "1");
  EXPECT_EQ(deadline.Valor, "");
  EXPECT_EQ(deadline.ValorSemAdicionais, "");

  const cServico price = Quote(QueryKind::Price, q).at(0);
  EXPECT_EQ(price.Valor, "23,75");
  EXPECT_EQ(price.PrazoEntrega, "");

  // A Fac query needs only the code and the weight; 0,5 kg is charged as one kilogram.
  ParcelQuery fac;
  fac.service_codes = "40010";
  fac.weight_kg = "0,5";
  const cServico flat = Quote(QueryKind::Fac, fac).at(0);
  EXPECT_EQ(flat.Erro, "0");
  EXPECT_EQ(flat.Valor, "31,40");  // band 3 price of one kilogram
}

TEST(SimQuote, EmptyAndOverlongServiceLists) {
  ParcelQuery q = WorkedExampleQuery();
  q.service_codes = "";
  // An empty list still yields one record with -1 rather than no record at all.
  auto records = Quote(QueryKind::PriceAndDeadline, q);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Erro, "-1");

  q.service_codes = "40010";
  // The loop starts at 1 because the string already holds one code, so the list carries exactly
  // kMaxServicesPerQuery codes; one more turns the reply into a single record with 99 instead of
  // one record per code.
  for (std::size_t i = 1; i < kMaxServicesPerQuery; ++i) q.service_codes += ",40010";
  EXPECT_EQ(Quote(QueryKind::PriceAndDeadline, q).size(), kMaxServicesPerQuery);
  q.service_codes += ",40010";
  records = Quote(QueryKind::PriceAndDeadline, q);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Erro, "99");
}

}  // namespace
}  // namespace consulta::sim
