// Through the client library's REST back end against the simulator: the same parcel
// priced by REST and by SOAP gets the same deadline and additional services, and by
// REST the freight of the token's contract (90% of the counter's, to the cent).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "consulta/errors.h"
#include "consulta/proxy.h"
#include "consulta/registry.h"
#include "consulta/rest_service.h"
#include "rest/rest_service_counters.h"
#include "sim_server.h"

namespace consulta::sim {
namespace {

using ::testing::HasSubstr;

class RestAgainstSimulator : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCalcPrecoPrazoContract("http://tempuri.org/");
    server_.Start();
    ProxySettings soap;
    soap.WSDLLocation = server_.DescriptionUrl();
    proxy_ = std::make_unique<ServiceProxy>(soap);
    rest_ = std::make_unique<RestService>(Settings());
  }

  RestSettings Settings(std::string postcard = "0000000000") const {
    RestSettings settings;
    settings.base_url = server_.BaseUrl();
    settings.user = "sim";
    settings.access_code = "sim-codigo";
    settings.postcard = std::move(postcard);
    return settings;
  }

  SimServer server_{{}};
  std::unique_ptr<ServiceProxy> proxy_;
  std::unique_ptr<RestService> rest_;
};

struct Parcel {
  std::string weight;
  int32_t format;
  double length, height, width, diameter;
  std::string own_hand;
  double declared;
  std::string receipt;
  std::string destination = "11420010";
};

long Cents(const std::string& money) {
  long cents = 0;
  for (const char c : money)
    if (c >= '0' && c <= '9') cents = cents * 10 + (c - '0');
  return cents;
}

std::string Money(long cents) {
  std::string whole = std::to_string(cents / 100);
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, ".");
  const long rest = cents % 100;
  return whole + "," + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// The counter's record as the token's contract prices it: the freight at 90%, rounded
// to the cent, the additional services as they are.
struct ContractPrices {
  std::string freight, total;
};
ContractPrices UnderContract(const cServico& counter) {
  const long freight = (Cents(counter.ValorSemAdicionais) * 9 + 5) / 10;
  const long services = Cents(counter.Valor) - Cents(counter.ValorSemAdicionais);
  return {Money(freight), Money(freight + services)};
}

std::unique_ptr<cResultado> Ask(CalcPrecoPrazoWSSoap& contract, const std::string& codes,
                                const Parcel& p) {
  return contract.CalcPrecoPrazo("", "", codes, "12420010", p.destination, p.weight, p.format,
                                 p.length, p.height, p.width, p.diameter, p.own_hand, p.declared,
                                 p.receipt);
}

TEST_F(RestAgainstSimulator, TheDefaultParcelCostsTheContractsPriceByRest) {
  const Parcel default_parcel{"1", 1, 80, 20, 15, 79, "N", 0, "N"};
  for (const auto& [soap_code, rest_code] : {std::pair{"40010", "03220"}, {"41106", "03298"}}) {
    const auto soap = Ask(proxy_->Contract(), soap_code, default_parcel);
    const auto rest = Ask(rest_->Contract(), rest_code, default_parcel);
    ASSERT_EQ(rest->Servicos.size(), 1u);
    const cServico& r = *rest->Servicos[0];
    const cServico& s = *soap->Servicos[0];
    EXPECT_EQ(r.Valor, UnderContract(s).total) << rest_code;
    EXPECT_EQ(r.PrazoEntrega, s.PrazoEntrega) << rest_code;
    EXPECT_EQ(r.Codigo, std::stoi(rest_code));
    EXPECT_EQ(r.Erro, "0");
  }
  EXPECT_EQ(RestServiceCounters::TokenRequests(*rest_), 1);
}

TEST_F(RestAgainstSimulator, OtherParcelsAndBatchesAgreeWithSoapUnderTheContract) {
  const Parcel parcels[] = {
      {"2,5", 1, 80, 20, 15, 0, "S", 9000, "S"},         // fees and declared value
      {"0,3", 3, 30, 0, 20, 0, "N", 50, "N"},            // envelope
      {"1.5", 2, 40, 0, 0, 10, "S", 0, "N"},             // roll
      {"4", 1, 100, 40, 50, 0, "N", 0, "N"},             // charged by volume
      {"1", 1, 80, 20, 15, 0, "N", 0, "N", "05311970"},  // no home delivery
  };
  for (const auto& parcel : parcels) {
    const auto soap = Ask(proxy_->Contract(), "40010,41106", parcel);
    const auto rest = Ask(rest_->Contract(), "03220,03298", parcel);
    ASSERT_EQ(rest->Servicos.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const cServico& r = *rest->Servicos[i];
      const cServico& s = *soap->Servicos[i];
      EXPECT_EQ(r.Valor, UnderContract(s).total) << parcel.weight << " #" << i;
      EXPECT_EQ(r.ValorSemAdicionais, UnderContract(s).freight) << parcel.weight;
      EXPECT_EQ(r.ValorMaoPropria, s.ValorMaoPropria) << parcel.weight;
      EXPECT_EQ(r.ValorAvisoRecebimento, s.ValorAvisoRecebimento) << parcel.weight;
      EXPECT_EQ(r.ValorValorDeclarado, s.ValorValorDeclarado) << parcel.weight;
      EXPECT_EQ(r.PrazoEntrega, s.PrazoEntrega) << parcel.weight;
      // A batch's deadline items state neither delivery flag: empty, as a SOAP record
      // without them.
      EXPECT_EQ(r.EntregaDomiciliar, "") << parcel.weight;
      EXPECT_EQ(r.EntregaSabado, "") << parcel.weight;
      EXPECT_EQ(r.obsFim, s.obsFim) << parcel.weight;
      EXPECT_EQ(r.latest_delivery_date.size(), 10u) << parcel.weight;
    }
  }
}

TEST_F(RestAgainstSimulator, RefusalsReachTheCallerInTheirOwnWords) {
  // A validation failure of a single product fails the query, as a SOAP fault does.
  const Parcel bad_cep{"1", 1, 80, 20, 15, 0, "N", 0, "N", "1142"};
  try {
    Ask(rest_->Contract(), "03220", bad_cep);
    ADD_FAILURE();
  } catch (const ERestError& e) {
    EXPECT_EQ(e.Message(), "CEP de destino inválido. (HTTP 400)");
  }
  // In a batch it is that record's error.
  const auto batch =
      Ask(rest_->Contract(), "03220,03298", Parcel{"31", 1, 80, 20, 15, 0, "N", 0, "N"});
  EXPECT_EQ(batch->Servicos[0]->Erro, "ERP");
  EXPECT_EQ(batch->Servicos[0]->MsgErro, "Peso excedido.");

  RestService without_apis(Settings("9999999999"));
  EXPECT_THROW(
      try {
        without_apis.Contract().CalcPrazo("03220", "12420010", "11420010");
      } catch (const ERestError& e) {
        EXPECT_THAT(e.Message(), HasSubstr("not enabled for postcard 9999999999"));
        EXPECT_EQ(e.Status(), 403);
        throw;
      },
      ERestError);

  RestSettings wrong = Settings();
  wrong.access_code = "wrong-code";
  RestService rejected(wrong);
  EXPECT_THROW(rejected.Contract().CalcPrazo("03220", "12420010", "11420010"), ELoginRejected);
}

// A token that arrives inside the renewal margin serves the calls of the next 30 s: one
// token request for them, not one each.
TEST_F(RestAgainstSimulator, AShortLivedTokenServesTheCallsThatFollowIt) {
  server_.Stop();
  ServerOptions options;
  options.token_ttl = std::chrono::seconds(60);  // always within 30 minutes of expiry
  SimServer short_lived(options);
  short_lived.Start();
  RestSettings settings = Settings();
  settings.base_url = short_lived.BaseUrl();
  RestService service(settings);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(service.Contract().CalcPrazo("03298", "12420010", "11420010")->Servicos[0]->Erro,
              "0");
  EXPECT_EQ(RestServiceCounters::TokenRequests(service), 1);
  EXPECT_EQ(short_lived.TokenRequests(), 1u);
}

}  // namespace
}  // namespace consulta::sim
