#include "consulta/presentation/query_inputs.h"
#include "consulta/presentation/default_query.h"

#include <gtest/gtest.h>

#include "recording_service.h"
#include "worked_example.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "consulta/errors.h"

namespace consulta {
namespace {

QueryInputs Defaults() { return InitialQueryInputs(); }

const std::array<std::string, 1> kComma = {","};
const std::array<std::string, 1> kPoint = {"."};

using testing::RecordingService;

TEST(ConvertQueryInputsTest, DefaultsGiveTheFourteenArgumentsInContractOrder) {
  RecordingService service;
  const auto reply = CallCalcPrecoPrazo(service, ConvertQueryInputs(Defaults(), kComma));
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(service.operation_name, "CalcPrecoPrazo");
  const std::vector<ParamValue> expected = testing::WorkedExampleArguments();
  EXPECT_EQ(service.captured, expected);
}

TEST(ConvertQueryInputsTest, CodesComeFromTheListItems) {
  QueryInputs inputs = Defaults();
  inputs.servico = "40290 SEDEX Hoje Varejo";
  inputs.formato = "3 Envelope";
  auto query = ConvertQueryInputs(inputs, kComma);
  EXPECT_EQ(query.service_codes, "40290");
  EXPECT_EQ(query.format, 3);

  inputs.servico = "40010,41106";  // a bare code list has no space: taken whole
  inputs.formato = "2";
  query = ConvertQueryInputs(inputs, kComma);
  EXPECT_EQ(query.service_codes, "40010,41106");
  EXPECT_EQ(query.format, 2);
}

// The number a list item's code stands for, the one the comparison and the command
// line's service titles match a record's Codigo with.
TEST(ItemCodeNumberTest, OnlyOneToNineDigitsBeforeTheFirstSpaceMakeANumber) {
  const struct {
    const char* item;
    std::optional<int32_t> number;
  } cases[] = {
      {"40010 SEDEX Varejo", 40010},  {"03220 SEDEX", 3220},          {"04510", 4510},
      {"999999999 x", 999999999},     {"0000040010 x", std::nullopt}, {"-5 x", std::nullopt},
      {"+5 x", std::nullopt},         {"4001O SEDEX", std::nullopt},  {"", std::nullopt},
      {" 40010 SEDEX", std::nullopt}, {"40010,41106", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemCodeNumber(c.item), c.number) << c.item;
}

TEST(ConvertQueryInputsTest, TextsPassUnchanged) {
  QueryInputs inputs = Defaults();
  inputs.peso = "0,300";
  inputs.cep_origem = "1242    ";
  inputs.mao_propria = "S";
  inputs.aviso_recebimento = "S";
  auto query = ConvertQueryInputs(inputs, kComma);
  EXPECT_EQ(query.weight_kg, "0,300");
  EXPECT_EQ(query.origin_cep, "1242    ");
  EXPECT_EQ(query.own_hand, "S");
  EXPECT_EQ(query.receipt_notice, "S");
  EXPECT_FALSE(query.posting_date.has_value());

  inputs.peso = "";
  EXPECT_EQ(ConvertQueryInputs(inputs, kComma).weight_kg, "");
}

TEST(ConvertQueryInputsTest, NumbersFollowTheDecimalSeparator) {
  QueryInputs inputs = Defaults();
  inputs.comprimento = "2,5";
  inputs.altura = " 80 ";
  const auto query = ConvertQueryInputs(inputs, kComma);
  EXPECT_EQ(query.dimensions.length, 2.5);
  EXPECT_EQ(query.dimensions.height, 80.0);

  inputs.comprimento = "2.5";
  EXPECT_EQ(ConvertQueryInputs(inputs, kPoint).dimensions.length, 2.5);
  const std::array<std::string, 2> kBoth = {",", "."};
  EXPECT_EQ(ConvertQueryInputs(inputs, kBoth).dimensions.length, 2.5);
  // A separator of more than one byte: the Arabic one (U+066B) before the point.
  const std::array<std::string, 2> kArabic = {"\u066B", "."};
  inputs.comprimento = "2\u066B5";
  inputs.altura = "1.5";
  EXPECT_EQ(ConvertQueryInputs(inputs, kArabic).dimensions.length, 2.5);
  EXPECT_EQ(ConvertQueryInputs(inputs, kArabic).dimensions.height, 1.5);
}

std::string FailureOf(const QueryInputs& inputs, std::span<const std::string> separators) {
  try {
    ConvertQueryInputs(inputs, separators);
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "(no failure)";
}

TEST(ConvertQueryInputsTest, TheFirstInvalidNumberInTheWindowsOrderIsNamed) {
  QueryInputs inputs = Defaults();
  inputs.comprimento = "2.5";
  EXPECT_EQ(FailureOf(inputs, kComma), "'2.5' is not a valid floating point value");

  inputs.valor_declarado = "abc";
  EXPECT_EQ(FailureOf(inputs, kComma), "'abc' is not a valid floating point value");

  // valor_declarado, diametro, largura, altura, comprimento: each names itself when it is
  // the first invalid one.
  const std::vector<std::string QueryInputs::*> order = {
      &QueryInputs::valor_declarado, &QueryInputs::diametro, &QueryInputs::largura,
      &QueryInputs::altura, &QueryInputs::comprimento};
  for (std::size_t first = 0; first < order.size(); ++first) {
    QueryInputs bad = Defaults();
    for (std::size_t i = first; i < order.size(); ++i) bad.*order[i] = "bad" + std::to_string(i);
    EXPECT_EQ(FailureOf(bad, kComma),
              "'bad" + std::to_string(first) + "' is not a valid floating point value");
  }

  inputs = Defaults();
  inputs.diametro = "";
  EXPECT_EQ(FailureOf(inputs, kComma), "'' is not a valid floating point value");
}

TEST(ConvertQueryInputsTest, AnOverLongInputIsRefusedNamingItBeforeAnyConversion) {
  // Each input in turn; the bound counts characters, not bytes.
  const std::vector<std::pair<std::string QueryInputs::*, const char*>> inputs = {
      {&QueryInputs::servico, "servico"},
      {&QueryInputs::cep_origem, "cep_origem"},
      {&QueryInputs::cep_destino, "cep_destino"},
      {&QueryInputs::peso, "peso"},
      {&QueryInputs::formato, "formato"},
      {&QueryInputs::comprimento, "comprimento"},
      {&QueryInputs::altura, "altura"},
      {&QueryInputs::largura, "largura"},
      {&QueryInputs::diametro, "diametro"},
      {&QueryInputs::mao_propria, "mao_propria"},
      {&QueryInputs::valor_declarado, "valor_declarado"},
      {&QueryInputs::aviso_recebimento, "aviso_recebimento"},
  };
  for (const auto& [member, name] : inputs) {
    QueryInputs bad = Defaults();
    bad.comprimento = "not a number";  // the length is refused first
    bad.*member = std::string(9 << 20, '1');
    EXPECT_EQ(FailureOf(bad, kComma), std::string(name) +
                                          ": an input of 9437184 characters, more than the "
                                          "256 accepted");
  }
  QueryInputs longest = Defaults();
  longest.peso = std::string(254, '1') + "\xc3\xa9\xc3\xa9";  // 256 characters, 258 bytes
  EXPECT_EQ(ConvertQueryInputs(longest, kComma).weight_kg, longest.peso);
  longest.peso += "1";
  EXPECT_EQ(FailureOf(longest, kComma),
            "peso: an input of 257 characters, more than the 256 accepted");
}

TEST(ConvertQueryInputsTest, NoSeparatorGivenMeansPoint) {
  QueryInputs inputs = Defaults();
  inputs.altura = "1.5";
  EXPECT_EQ(ConvertQueryInputs(inputs, {}).dimensions.height, 1.5);
}

}  // namespace
}  // namespace consulta

namespace consulta {
namespace {

TEST(CepDigits, PostalCodesAsPeopleTypeThemKeepTheirEightDigits) {
  const struct {
    const char* typed;
    std::optional<std::string> sent;
  } cases[] = {
      {"12420010", "12420010"},   {"12420-010", "12420010"}, {"12.420-010", "12420010"},
      {" 12420010 ", "12420010"}, {"1242001", std::nullopt}, {"124200100", std::nullopt},
      {"12420O10", std::nullopt}, {"", std::nullopt},        {"1242 010", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CepDigits(c.typed), c.sent) << c.typed;
  EXPECT_EQ(CepComplaint("cep-origem", "1242"),
            "cep-origem: '1242' is not a postal code of 8 digits");
}

}  // namespace
}  // namespace consulta
