#include "consulta/backend/backend_label.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "consulta/errors.h"

namespace consulta {
namespace {

constexpr char kPublicWsdl[] = "http://ws.correios.com.br/calculador/CalcPrecoPrazo.asmx?WSDL";

BackendChoice Rest(RestEnvironment environment, std::string other_url = {}) {
  BackendChoice choice;
  choice.api = BackendApi::Rest;
  choice.environment = environment;
  choice.other_url = std::move(other_url);
  return choice;
}

TEST(BackendLabelTest, NamesEachBackEndAsTheLabelShowsIt) {
  const struct {
    BackendChoice backend;
    std::string soap_location;
    std::string label;
  } cases[] = {
      {BackendChoice{}, kPublicWsdl, "Conexão: Serviço público SOAP (desligado em 2023)"},
      {BackendChoice{}, "HTTPS://WS.Correios.com.br:443/calculador/x.asmx?wsdl",
       "Conexão: Serviço público SOAP (desligado em 2023)"},
      {BackendChoice{}, "http://127.0.0.1:8531/calculador/CalcPrecoPrazo.asmx?WSDL",
       "Conexão: Calculador SOAP (127.0.0.1:8531)"},
      {BackendChoice{}, "http://ana:segredo@calc.example.com/ws?WSDL",
       "Conexão: Calculador SOAP (calc.example.com)"},
      // A host that only begins like the public one is another host.
      {BackendChoice{}, "http://ws.correios.com.br.example.net/ws?WSDL",
       "Conexão: Calculador SOAP (ws.correios.com.br.example.net)"},
      {BackendChoice{}, "servico.wsdl", "Conexão: Calculador SOAP (servico.wsdl)"},
      {BackendChoice{}, "", "Conexão: Calculador SOAP"},
      // REST ignores the SOAP location.
      {Rest(RestEnvironment::Production), kPublicWsdl, "Conexão: API REST (produção)"},
      {Rest(RestEnvironment::Homologation), kPublicWsdl, "Conexão: API REST (homologação)"},
      {Rest(RestEnvironment::Other, "http://127.0.0.1:8531/"), kPublicWsdl,
       "Conexão: API REST (http://127.0.0.1:8531/)"},
      {Rest(RestEnvironment::Other, "https://ana:s3gr3d0@api.example/"), kPublicWsdl,
       "Conexão: API REST (https://ana:***@api.example/)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BackendLabel(c.backend, c.soap_location), c.label) << c.soap_location;
    EXPECT_EQ("Conexão: " + BackendName(c.backend, c.soap_location), c.label);
  }
}

TEST(BackendLabelTest, OnlyAnUnreachablePublicHostCountsAsSwitchedOff) {
  const ESOAPHTTPException exchange_failed("Connection refused");
  const EDescriptionLoadError description_failed("cannot load");
  const ERemotableException fault("Server was unable to process request");
  const std::runtime_error other("other");
  EXPECT_TRUE(PublicSoapHostUnreachable(kPublicWsdl, exchange_failed));
  EXPECT_TRUE(PublicSoapHostUnreachable(kPublicWsdl, description_failed));
  EXPECT_FALSE(PublicSoapHostUnreachable(kPublicWsdl, fault));
  EXPECT_FALSE(PublicSoapHostUnreachable(kPublicWsdl, other));
  EXPECT_FALSE(PublicSoapHostUnreachable("http://127.0.0.1:1/ws?WSDL", exchange_failed));

  EXPECT_NE(kPublicSoapOffLogLine.find("desligado"), std::string::npos);
  EXPECT_NE(kPublicSoapOffLogLine.find("2023"), std::string::npos);
  EXPECT_NE(kPublicSoapOffLogLine.find("Configurar…"), std::string::npos);
}

}  // namespace
}  // namespace consulta
