// The simulator's REST API on its own: tokens and their life, the bearer check, both
// forms of additional services, batch statuses.
#include "rest_endpoint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace consulta::sim {
namespace {

using ::testing::HasSubstr;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kBasicSim = "Basic c2ltOnNpbS1jb2RpZ28=";  // sim:sim-codigo
const std::string kDefaultParcel =
    R"("cepOrigem":"12420010","cepDestino":"11420010","psObjeto":"1000","tpObjeto":"2",)"
    R"("comprimento":"80","altura":"20","largura":"15")";

class RestEndpointTest : public ::testing::Test {
 protected:
  RestEndpoint endpoint_{RestAccount{}, 1h, [this] { return now_; }};
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();

  std::string TokenFor(const std::string& postcard = "0000000000") {
    const HttpAnswer answer = endpoint_.Token(kBasicSim, R"({"numero":")" + postcard + "\"}");
    EXPECT_EQ(answer.status, 201) << answer.body;
    return json::parse(answer.body).value("token", "");
  }
  HttpAnswer Deadline(const std::string& token) {
    return endpoint_.DeadlineGet("Bearer " + token, "03220",
                                 {{"cepOrigem", "12420010"}, {"cepDestino", "11420010"}});
  }
};

TEST_F(RestEndpointTest, TokenOnlyForTheAccountsUserAccessCodeAndPostcards) {
  const struct {
    std::string authorization;
    std::string body;
    int status;
  } cases[] = {
      {kBasicSim, R"({"numero":"0000000000"})", 201},
      {kBasicSim, R"({"numero":"9999999999"})", 201},
      {kBasicSim, R"({"numero":"1234567890"})", 401},
      {"", R"({"numero":"0000000000"})", 401},
      {"Basic c2ltOndyb25n", R"({"numero":"0000000000"})", 401},   // sim:wrong
      {"Basic b3RoZXI6c2ltLWNvZGlnbw==", R"({"numero":"0000000000"})", 401},  // other:sim-codigo
      {"Basic !!!", R"({"numero":"0000000000"})", 401},
      {"Bearer c2ltOnNpbS1jb2RpZ28=", R"({"numero":"0000000000"})", 401},
      {kBasicSim, "", 400},
      {kBasicSim, "{}", 400},
  };
  for (const auto& c : cases) {
    const HttpAnswer answer = endpoint_.Token(c.authorization, c.body);
    EXPECT_EQ(answer.status, c.status) << c.authorization << " " << c.body;
    const json body = json::parse(answer.body);
    if (c.status == 201) {
      EXPECT_FALSE(body.value("token", "").empty());
      EXPECT_EQ(body["zoneOffset"], "-03:00");
    } else {
      EXPECT_FALSE(body["msgs"].empty());
    }
  }
}

TEST_F(RestEndpointTest, TheSameTokenUntilThirtyMinutesBeforeItExpires) {
  const std::string first = TokenFor();
  now_ += 29min;
  EXPECT_EQ(TokenFor(), first);
  now_ += 2min;  // 29 minutes left
  const std::string second = TokenFor();
  EXPECT_NE(second, first);
  // The first one still serves until it expires, then neither it nor a made-up one does.
  EXPECT_EQ(Deadline(first).status, 200);
  now_ += 30min;
  EXPECT_EQ(Deadline(first).status, 401);
  EXPECT_EQ(Deadline(second).status, 200);
  EXPECT_EQ(Deadline("sim.forged").status, 401);
  EXPECT_EQ(endpoint_.DeadlineGet("", "03220", {}).status, 401);
  EXPECT_EQ(endpoint_.PriceBatch(second, "{}").status, 401);  // no "Bearer "
}

TEST_F(RestEndpointTest, APostcardWithoutTheApisGets403) {
  const std::string token = TokenFor("9999999999");
  const HttpAnswer answer = Deadline(token);
  EXPECT_EQ(answer.status, 403);
  EXPECT_THAT(answer.body, HasSubstr("9999999999"));
  EXPECT_EQ(endpoint_.PriceBatch("Bearer " + token, "{}").status, 403);
}

TEST_F(RestEndpointTest, BothFormsOfAdditionalServicesGiveTheSamePrice) {
  const std::string bearer = "Bearer " + TokenFor();
  const auto batch = [&](const std::string& services) {
    const HttpAnswer answer = endpoint_.PriceBatch(
        bearer, R"({"idLote":"1","parametrosProduto":[{"coProduto":"03220","nuRequisicao":"1",)" +
                    kDefaultParcel + R"(,"vlDeclarado":"100","servicosAdicionais":)" + services +
                    "}]}");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return json::parse(answer.body)[0];
  };
  const json strings = batch(R"(["001","002","019"])");
  const json objects =
      batch(R"([{"coServAdicional":"001"},{"coServAdicional":"002"},{"coServAdicional":"019"}])");
  EXPECT_EQ(strings, objects);
  // 23,75 freight + 4,30 receipt notice + 5,50 own hand + 0,70 declared value.
  EXPECT_EQ(strings["pcFinal"], "34,25");
  EXPECT_EQ(strings["pcProduto"], "23,75");
  EXPECT_EQ(strings["pcTotalServicosAdicionais"], "10,50");
  EXPECT_EQ(strings["servicoAdicional"].size(), 3u);

  const HttpAnswer get = endpoint_.PriceGet(
      bearer, "03220",
      {{"cepOrigem", "12420010"}, {"cepDestino", "11420010"}, {"psObjeto", "1000"},
       {"tpObjeto", "2"}, {"comprimento", "80"}, {"altura", "20"}, {"largura", "15"},
       {"vlDeclarado", "100"}, {"servicosAdicionais", "001"}, {"servicosAdicionais", "002,019"}});
  ASSERT_EQ(get.status, 200) << get.body;
  EXPECT_EQ(json::parse(get.body)["pcFinal"], "34,25");
}

TEST_F(RestEndpointTest, ValidationFailuresAre400OnAGetAndItemErrorsInABatch) {
  const std::string bearer = "Bearer " + TokenFor();
  const HttpAnswer get =
      endpoint_.PriceGet(bearer, "03220",
                         {{"cepOrigem", "12420010"}, {"cepDestino", "1142"}, {"psObjeto", "1000"},
                          {"tpObjeto", "1"}});
  EXPECT_EQ(get.status, 400);
  EXPECT_EQ(json::parse(get.body)["msgs"], json({"CEP de destino inválido."}));

  const std::string good = R"({"coProduto":"03298","nuRequisicao":"1",)" + kDefaultParcel + "}";
  const std::string bad = R"({"coProduto":"03220","nuRequisicao":"2",)" + kDefaultParcel +
                          R"(,"psObjeto":"31000"})";
  const HttpAnswer mixed =
      endpoint_.PriceBatch(bearer, R"({"idLote":"1","parametrosProduto":[)" + good + "," + bad + "]}");
  EXPECT_EQ(mixed.status, 206);
  const json items = json::parse(mixed.body);
  EXPECT_EQ(items[0]["nuRequisicao"], "1");
  EXPECT_FALSE(items[0].contains("txErro"));
  EXPECT_EQ(items[1]["txErro"], "Peso excedido.");

  std::string six;
  for (int i = 0; i < 6; ++i) six += (i ? "," : "") + good;
  EXPECT_EQ(endpoint_.PriceBatch(bearer, R"({"idLote":"1","parametrosProduto":[)" + six + "]}")
                .status,
            400);
  EXPECT_EQ(endpoint_.DeadlineBatch(bearer, "not json").status, 400);
  EXPECT_EQ(endpoint_.DeadlineBatch(bearer, R"({"idLote":"1","parametrosPrazo":[]})").status, 400);
}

}  // namespace
}  // namespace consulta::sim
