// End to end through the client library: the service proxy fetches the simulator's
// description, posts its requests to the endpoint named there and decodes the replies.
#include <gtest/gtest.h>

#include <limits>

#include "consulta/errors.h"
#include "consulta/proxy.h"
#include "consulta/registry.h"
#include "sim_server.h"

namespace consulta::sim {
namespace {

class ProxyAgainstSimulator : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCalcPrecoPrazoContract("http://tempuri.org/");
    server_.Start();
    ProxySettings settings;
    settings.WSDLLocation = server_.DescriptionUrl();
    proxy_ = std::make_unique<ServiceProxy>(settings);
  }

  SimServer server_{{}};
  std::unique_ptr<ServiceProxy> proxy_;
};

TEST_F(ProxyAgainstSimulator, CalcPrecoPrazoWithTheWindowsDefaults) {
  const auto result = proxy_->Contract().CalcPrecoPrazo("", "", "40010", "12420010", "11420010",
                                                        "1", 1, 80, 20, 15, 79, "N", 0, "N");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->Servicos.size(), 1u);
  const cServico& r = *result->Servicos[0];
  EXPECT_EQ(r.Codigo, 40010);
  EXPECT_EQ(r.Valor, "23,75");
  EXPECT_EQ(r.PrazoEntrega, "1");
  EXPECT_EQ(r.ValorMaoPropria, "0,00");
  EXPECT_EQ(r.EntregaDomiciliar, "S");
  EXPECT_EQ(r.EntregaSabado, "S");
  EXPECT_EQ(r.Erro, "0");
  EXPECT_EQ(r.MsgErro, "");
  EXPECT_EQ(r.ValorSemAdicionais, "23,75");
}

TEST_F(ProxyAgainstSimulator, SeveralServicesErrorsAndTheOtherOperations) {
  auto& contract = proxy_->Contract();
  // A weight typed with a decimal comma, fees, and one code the service does not know.
  auto result = contract.CalcPrecoPrazo("", "", "40010,41106,12345", "12420010", "11420010", "2,5",
                                        1, 80, 20, 15, 0, "S", 9000, "S");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->Servicos.size(), 3u);
  EXPECT_EQ(result->Servicos[0]->Valor, "103,35");
  EXPECT_EQ(result->Servicos[1]->Codigo, 41106);
  EXPECT_EQ(result->Servicos[1]->PrazoEntrega, "5");
  EXPECT_EQ(result->Servicos[2]->Erro, "-1");
  EXPECT_EQ(result->Servicos[2]->MsgErro, "Código de serviço inválido.");

  // An envelope of two kilograms.
  result = contract.CalcPrecoPrazo("", "", "40010", "12420010", "11420010", "2", 3, 30, 0, 20, 0,
                                   "N", 0, "N");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Servicos.at(0)->Erro, "-39");

  result = contract.CalcPrazo("40010,40290", "01310100", "90619900");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->Servicos.size(), 2u);
  EXPECT_EQ(result->Servicos[0]->PrazoEntrega, "4");
  EXPECT_EQ(result->Servicos[0]->Valor, "");
  EXPECT_EQ(result->Servicos[1]->Erro, "-6");

  result = contract.CalcPrecoFAC("40010", "0,5", "16/12/2026");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Servicos.at(0)->Valor, "31,40");
}

TEST_F(ProxyAgainstSimulator, AFaultReachesTheCallerWithItsText) {
  // The library writes NaN as "NaN", which is no decimal number: the simulator faults.
  try {
    proxy_->Contract().CalcPrecoPrazo("", "", "40010", "12420010", "11420010", "1", 1,
                                      std::numeric_limits<double>::quiet_NaN(), 20, 15, 0, "N", 0,
                                      "N");
    FAIL() << "no fault";
  } catch (const ERemotableException& e) {
    EXPECT_NE(e.FaultCode().find("Client"), std::string::npos) << e.FaultCode();
    EXPECT_NE(e.Message().find("nVlComprimento"), std::string::npos) << e.Message();
  }
}

}  // namespace
}  // namespace consulta::sim
