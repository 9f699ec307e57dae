#include "consulta/contract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consulta/registry.h"
#include "recording_service.h"

namespace consulta {
namespace {

TEST(ContractTest, NineOperationsInDeclarationOrderWithTheirParameters) {
  auto ops = CalcPrecoPrazoOperations();
  std::vector<std::string> names;
  for (const auto& op : ops) names.emplace_back(op.name);
  EXPECT_EQ(names, (std::vector<std::string>{"CalcPrecoPrazo", "CalcPrecoPrazoData",
                                             "CalcPrecoPrazoRestricao", "CalcPreco",
                                             "CalcPrecoData", "CalcPrazo", "CalcPrazoData",
                                             "CalcPrazoRestricao", "CalcPrecoFAC"}));
  std::vector<size_t> counts;
  for (const auto& op : ops) counts.push_back(op.params.size());
  EXPECT_EQ(counts, (std::vector<size_t>{14, 15, 15, 14, 15, 3, 4, 4, 3}));
  EXPECT_EQ(ops[1].params.back().name, "sDtCalculo");
  EXPECT_EQ(ops[8].params.back().name, "strDataCalculo");
  EXPECT_EQ(ops[0].params[6].type, XsType::Int32);
  EXPECT_EQ(ops[0].params[12].name, "nVlValorDeclarado");
  EXPECT_EQ(ops[0].params[12].type, XsType::Double);
}

using testing::RecordingService;

TEST(ContractTest, TypedCallsPackArgumentsInContractOrder) {
  RecordingService proxy;
  CalcPrecoPrazoWSSoap& contract = proxy;
  contract.CalcPrecoPrazoData("", "", "40010", "12420010", "11420010", "1", 1, 80, 20, 15, 79, "N",
                              0, "N", "16/12/2026");
  EXPECT_EQ(proxy.operation_name, "CalcPrecoPrazoData");
  ASSERT_EQ(proxy.captured.size(), 15u);
  EXPECT_EQ(std::get<std::string>(proxy.captured[2]), "40010");
  EXPECT_EQ(std::get<int32_t>(proxy.captured[6]), 1);
  EXPECT_EQ(std::get<double>(proxy.captured[7]), 80.0);
  EXPECT_EQ(std::get<std::string>(proxy.captured[14]), "16/12/2026");

  contract.CalcPrecoFAC("40010", "1", "01/01/2020");
  EXPECT_EQ(proxy.operation_name, "CalcPrecoFAC");
  EXPECT_EQ(std::get<std::string>(proxy.captured[2]), "01/01/2020");
}

TEST(ContractTest, DestroyingAResultSkipsNullEntries) {
  auto result = std::make_unique<cResultado>();
  result->Servicos.push_back(std::make_unique<cServico>());
  result->Servicos.push_back(nullptr);
  result->Servicos.push_back(std::make_unique<cServico>());
  result->Servicos.back()->Valor = "23,75";
  result.reset();  // ASan reports any double release or leak
  SUCCEED();
}

TEST(RegistryTest, RegistrationIsIdempotentAndTheDefaultActionReplacesOnePlaceholder) {
  RegisterCalcPrecoPrazoContract("http://tempuri.org/");
  RegisterCalcPrecoPrazoContract("http://other.example/");  // changes nothing
  InterfaceRegistration reg = ContractRegistration();
  EXPECT_EQ(reg.namespace_uri, "http://tempuri.org/");
  EXPECT_EQ(reg.wsdl_encoding, "utf-8");
  EXPECT_EQ(reg.style, InvokeStyle::Document);
  EXPECT_TRUE(reg.wrapped);
  EXPECT_EQ(DefaultSoapAction(reg, "CalcPrazo"), "http://tempuri.org/CalcPrazo");
  auto cservico = RemClassRegistry::Instance().FindByXmlType("http://tempuri.org/", "cServico");
  ASSERT_TRUE(cservico.has_value());
  EXPECT_EQ(cservico->class_name, "cServico");
  // A record type registered again under another name or namespace keeps its first one.
  EXPECT_FALSE(RemClassRegistry::Instance().RegisterXSClass("cResultado", "Other", "urn:other"));
  EXPECT_FALSE(RemClassRegistry::Instance().FindByXmlType("urn:other", "Other").has_value());
  auto cresultado = RemClassRegistry::Instance().FindByXmlType("http://tempuri.org/", "cResultado");
  ASSERT_TRUE(cresultado.has_value());
  EXPECT_EQ(cresultado->class_name, "cResultado");

  InterfaceRegistration odd{"urn:x/%operationName%/", "utf-8",
                            "urn:%OperationName%%operationName%%operationName%"};
  EXPECT_EQ(DefaultSoapAction(odd, "CalcPreco"), "urn:%OperationName%CalcPreco%operationName%");
}

}  // namespace
}  // namespace consulta
