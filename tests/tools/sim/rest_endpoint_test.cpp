// The simulator's REST API on its own: tokens and their life, the bearer check, both
// forms of additional services, batch statuses.
#include "rest_endpoint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace consulta::sim {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

constexpr const char* kBasicSim = "Basic c2ltOnNpbS1jb2RpZ28=";  // sim:sim-codigo
// A run of JSON members without braces or a trailing comma, spliced into query bodies: callers add
// a comma before any further member and close the object themselves.
const std::string kDefaultParcel =
    R"("cepOrigem":"12420010","cepDestino":"11420010","psObjeto":"1000","tpObjeto":"2",)"
    R"("comprimento":"80","altura":"20","largura":"15")";

// The fixture's endpoint uses the default account, a one-hour token life and a clock that reads
// now_, so tests age tokens by moving now_ forward.
class RestEndpointTest : public ::testing::Test {
 protected:
  // No token rate limit here: the clock stands still in these tests.
  RestEndpoint endpoint_{RestAccount{}, 1h, [this] { return now_; }, 0};
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();

  // Mints or reuses a token for the given postcard; a reply without a token member yields "", and
  // the EXPECT reports any status other than 201.
  std::string TokenFor(const std::string& postcard = "0000000000") {
    const HttpAnswer answer = endpoint_.Token(kBasicSim, R"({"numero":")" + postcard + "\"}");
    EXPECT_EQ(answer.status, 201) << answer.body;
    return json::parse(answer.body).value("token", "");
  }
  // A deadline query for 03220 with valid CEPs, used as a probe: its status shows whether a token
  // is still accepted.
  HttpAnswer Deadline(const std::string& token) {
    return endpoint_.DeadlineGet("Bearer " + token, "03220",
                                 {{"cepOrigem", "12420010"}, {"cepDestino", "11420010"}});
  }
};

// Only the default postcard and 9999999999 get tokens; an unknown postcard, missing or wrong
// credentials, or the Bearer scheme give 401, and an empty body or one without numero gives 400.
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
      {"Basic c2ltOndyb25n", R"({"numero":"0000000000"})", 401},              // sim:wrong
      {"Basic b3RoZXI6c2ltLWNvZGlnbw==", R"({"numero":"0000000000"})", 401},  // other:sim-codigo
      {"Basic !!!", R"({"numero":"0000000000"})", 401},
      {"Bearer c2ltOnNpbS1jb2RpZ28=", R"({"numero":"0000000000"})", 401},
      {kBasicSim, "", 400},
      {kBasicSim, "{}", 400},
  };
  for (const auto& c : cases) {
    const HttpAnswer answer = endpoint_.Token(c.authorization, c.body);
    EXPECT_EQ(answer.status, c.status) << c.authorization << " " << c.body;
    // json::parse throws on text that is not JSON, so this line also requires every refusal to
    // have a JSON body.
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
  // 31 minutes of the hour remain, more than the 30-minute margin, so the same token comes back.
  now_ += 29min;
  EXPECT_EQ(TokenFor(), first);
  now_ += 2min;  // 29 minutes left
  const std::string second = TokenFor();
  EXPECT_NE(second, first);
  // The first one still serves until it expires, then neither it nor a made-up one does.
  EXPECT_EQ(Deadline(first).status, 200);
  // The clock now stands at 61 minutes, past the first token's hour; the second, minted at 31
  // minutes, lasts until 91.
  now_ += 30min;
  EXPECT_EQ(Deadline(first).status, 401);
  EXPECT_EQ(Deadline(second).status, 200);
  EXPECT_EQ(Deadline("sim.forged").status, 401);
  EXPECT_EQ(endpoint_.DeadlineGet("", "03220", {}).status, 401);
  // The bare token without its "Bearer " prefix is refused.
  EXPECT_EQ(endpoint_.PriceBatch(second, "{}").status, 401);  // no "Bearer "
}

TEST_F(RestEndpointTest, APostcardWithoutTheApisGets403) {
  const std::string token = TokenFor("9999999999");
  const HttpAnswer answer = Deadline(token);
  EXPECT_EQ(answer.status, 403);
  EXPECT_THAT(answer.body, HasSubstr("9999999999"));
  // Even a batch whose body is only "{}" gets 403, so the postcard is checked before the body is
  // read.
  EXPECT_EQ(endpoint_.PriceBatch("Bearer " + token, "{}").status, 403);
}

TEST_F(RestEndpointTest, BothFormsOfAdditionalServicesGiveTheSamePrice) {
  const std::string bearer = "Bearer " + TokenFor();
  // Wraps one 03220 item with a declared value of 100 and the given add-ons in a batch and returns
  // the first element of the reply array.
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
  // The whole item must match, not only its price, so neither form may change any field.
  EXPECT_EQ(strings, objects);
  // 23,75 freight + 4,30 receipt notice + 5,50 own hand + 0,70 declared value.
  EXPECT_EQ(strings["pcFinal"], "34,25");
  EXPECT_EQ(strings["pcProduto"], "23,75");
  EXPECT_EQ(strings["pcTotalServicosAdicionais"], "10,50");
  EXPECT_EQ(strings["servicoAdicional"].size(), 3u);

  // The GET form takes servicosAdicionais both repeated and comma-separated, which together name
  // the same three add-ons.
  const HttpAnswer get = endpoint_.PriceGet(bearer, "03220",
                                            {{"cepOrigem", "12420010"},
                                             {"cepDestino", "11420010"},
                                             {"psObjeto", "1000"},
                                             {"tpObjeto", "2"},
                                             {"comprimento", "80"},
                                             {"altura", "20"},
                                             {"largura", "15"},
                                             {"vlDeclarado", "100"},
                                             {"servicosAdicionais", "001"},
                                             {"servicosAdicionais", "002,019"}});
  ASSERT_EQ(get.status, 200) << get.body;
  EXPECT_EQ(json::parse(get.body)["pcFinal"], "34,25");
}

TEST_F(RestEndpointTest, ValidationFailuresAre400OnAGetAndItemErrorsInABatch) {
  const std::string bearer = "Bearer " + TokenFor();
  const HttpAnswer get = endpoint_.PriceGet(
      bearer, "03220",
      {{"cepOrigem", "12420010"}, {"cepDestino", "1142"}, {"psObjeto", "1000"}, {"tpObjeto", "1"}});
  EXPECT_EQ(get.status, 400);
  // A refused GET answers 400 with the validation message alone in msgs.
  EXPECT_EQ(json::parse(get.body)["msgs"], json({"CEP de destino inválido."}));

  const std::string good = R"({"coProduto":"03298","nuRequisicao":"1",)" + kDefaultParcel + "}";
  // This psObjeto repeats the one in kDefaultParcel; the expected weight error shows that the
  // later value is the one read.
  const std::string bad =
      R"({"coProduto":"03220","nuRequisicao":"2",)" + kDefaultParcel + R"(,"psObjeto":"31000"})";
  const HttpAnswer mixed = endpoint_.PriceBatch(
      bearer, R"({"idLote":"1","parametrosProduto":[)" + good + "," + bad + "]}");
  // One good item and one bad one give 206: the good item has no txErro and the bad one carries
  // the message.
  EXPECT_EQ(mixed.status, 206);
  const json items = json::parse(mixed.body);
  EXPECT_EQ(items[0]["nuRequisicao"], "1");
  EXPECT_FALSE(items[0].contains("txErro"));
  EXPECT_EQ(items[1]["txErro"], "Peso excedido.");

  std::string six;
  // Six items in one batch are refused with 400 as a whole.
  for (int i = 0; i < 6; ++i) six += (i ? "," : "") + good;
  EXPECT_EQ(
      endpoint_.PriceBatch(bearer, R"({"idLote":"1","parametrosProduto":[)" + six + "]}").status,
      400);
  EXPECT_EQ(endpoint_.DeadlineBatch(bearer, "not json").status, 400);
  // A body that is not JSON, or one with no items, is refused with 400.
  EXPECT_EQ(endpoint_.DeadlineBatch(bearer, R"({"idLote":"1","parametrosPrazo":[]})").status, 400);
}

TEST_F(RestEndpointTest, TheTokenReplyNamesThePostcardsContractDrAndCompany) {
  const HttpAnswer own = endpoint_.Token(kBasicSim, R"({"numero":"0000000000"})");
  const json card = json::parse(own.body)["cartaoPostagem"];
  EXPECT_EQ(card["numero"], "0000000000");
  EXPECT_EQ(card["contrato"], "9912345678");
  // dr comes back as a JSON number, while numero, contrato and cnpj are strings.
  EXPECT_EQ(card["dr"], 20);
  EXPECT_EQ(json::parse(own.body)["cnpj"], "00000000000000");
}

TEST(RestEndpointRateTest, AFourthTokenRequestInOneSecondGets429WithRetryAfter) {
  auto now = std::chrono::system_clock::now();
  // The limit is passed here, and the lambda reads the local now by reference, so moving it
  // changes the endpoint's clock.
  RestEndpoint endpoint{RestAccount{}, 1h, [&now] { return now; }, kTokenRequestsPerSecond};
  const std::string body = R"({"numero":"0000000000"})";
  for (unsigned i = 0; i < kTokenRequestsPerSecond; ++i)
    EXPECT_EQ(endpoint.Token(kBasicSim, body).status, 201);
  const HttpAnswer refused = endpoint.Token("Basic wrong", body);  // refused ones count too
  EXPECT_EQ(refused.status, 429);
  ASSERT_EQ(refused.headers.size(), 1u);
  // The only header is Retry-After, set to one second.
  EXPECT_EQ(refused.headers[0], (std::pair<std::string, std::string>{"Retry-After", "1"}));
  EXPECT_FALSE(json::parse(refused.body)["msgs"].empty());
  // Once the clock moves just past one second, token requests are accepted again.
  now += 1001ms;
  EXPECT_EQ(endpoint.Token(kBasicSim, body).status, 201);
}

// The controls: every token so far revoked (the next request mints a new one), and the
// token endpoint switched to 429; every token request counted.
TEST_F(RestEndpointTest, RevokedTokensAre401AndRefusedTokenRequests429) {
  const std::string old = TokenFor();
  endpoint_.RevokeTokens();
  EXPECT_EQ(Deadline(old).status, 401);
  // After revocation the next request mints a new token instead of returning the revoked one.
  const std::string renewed = TokenFor();
  EXPECT_NE(renewed, old);
  EXPECT_EQ(Deadline(renewed).status, 200);

  endpoint_.RefuseTokenRequests(true);
  const HttpAnswer refused = endpoint_.Token(kBasicSim, R"({"numero":"0000000000"})");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.headers,
            (std::vector<std::pair<std::string, std::string>>{{"Retry-After", "1"}}));
  EXPECT_EQ(Deadline(renewed).status, 200);  // tokens already held still serve
  endpoint_.RefuseTokenRequests(false);
  // With the clock unchanged the renewed token still has more than 30 minutes left, so it comes
  // back.
  EXPECT_EQ(TokenFor(), renewed);
  // Four requests: the old token, the renewed one, the refused one and the last, so a refused
  // request is counted too.
  EXPECT_EQ(endpoint_.TokenRequestsReceived(), 4u);
}

TEST_F(RestEndpointTest, TheContractsPriceWithItsContractTheCountersWithoutAndNoOtherContract) {
  const std::string bearer = "Bearer " + TokenFor();
  const auto price = [&](const std::string& contract) {
    const HttpAnswer answer = endpoint_.PriceBatch(
        bearer, R"({"idLote":"1","parametrosProduto":[{"coProduto":"03220","nuRequisicao":"1",)" +
                    kDefaultParcel + contract + R"(,"servicosAdicionais":["001"]}]})");
    return json::parse(answer.body)[0];
  };
  const json counter = price("");
  // The fragment starts with a comma so that it can follow kDefaultParcel; the empty fragment
  // prices at the counter.
  const json contract = price(R"(,"nuContrato":"9912345678","nuDR":20)");
  // 23,75 freight, 90% under the contract; the receipt notice costs 4,30 either way.
  EXPECT_EQ(counter["pcProduto"], "23,75");
  EXPECT_EQ(counter["pcFinal"], "28,05");
  // 90% of 23,75 is 21,375, which rounds up to 21,38; adding 4,30 gives 25,68.
  EXPECT_EQ(contract["pcProduto"], "21,38");
  EXPECT_EQ(contract["pcFinal"], "25,68");
  EXPECT_EQ(contract["pcTotalServicosAdicionais"], "4,30");
  // A contract number that is not the account's, or the right contract with another DR, fails the
  // item with PRC-110.
  for (const char* other :
       {R"(,"nuContrato":"1234","nuDR":20)", R"(,"nuContrato":"9912345678","nuDR":10)"})
    EXPECT_THAT(price(other).value("txErro", ""), HasSubstr("PRC-110")) << other;
}

TEST_F(RestEndpointTest, AdditionalServicesOfAProductAreItsFamilysAndTheRequiredOnesAreMarked) {
  const std::string bearer = "Bearer " + TokenFor();
  const struct {
    const char* product;
    std::vector<std::string> codes;
    std::string required;
  } cases[] = {
      {"03220", {"001", "002", "019"}, ""},           {"03140", {"001", "002", "019"}, ""},
      {"03158", {"001", "002", "019"}, ""},           {"03204", {"001", "002", "019"}, ""},
      {"03298", {"001", "002", "064"}, ""},           {"04227", {"001", "065"}, ""},
      {"03247", {"016", "001", "002", "019"}, "016"},
  };
  for (const auto& c : cases) {
    const HttpAnswer answer = endpoint_.AdditionalServices(bearer, c.product);
    ASSERT_EQ(answer.status, 200) << c.product;
    std::vector<std::string> codes;
    std::string required;
    // Required add-ons are those marked "O"; their codes are joined, so two required ones would
    // show up as one long string.
    for (const auto& service : json::parse(answer.body)) {
      codes.push_back(service["codigo"]);
      if (service["sgIndicador"] == "O") required += service["codigo"].get<std::string>();
    }
    EXPECT_EQ(codes, c.codes) << c.product;
    EXPECT_EQ(required, c.required) << c.product;
  }
  EXPECT_EQ(endpoint_.AdditionalServices(bearer, "99999").status, 404);
  EXPECT_EQ(endpoint_.AdditionalServices("", "03220").status, 401);

  // As the operator lists SEDEX Reverso: 016 requires 019 and excludes 001; the range
  // only on the declared-value service, as numbers.
  const json reverse = json::parse(endpoint_.AdditionalServices(bearer, "03247").body);
  // Index 0 is 016 and index 3 is 019, following the listed order; 016 names 019 as required with
  // a null substitute and excludes 001, and only 019 carries the declared-value range as JSON
  // numbers.
  EXPECT_EQ(reverse[0]["requeridos"],
            json::parse(R"([{"coRequerido":"019","coSubstituto":null}])"));
  EXPECT_EQ(reverse[0]["excludentes"], json::parse(R"([{"coExcludente":"001"}])"));
  EXPECT_FALSE(reverse[0].contains("vlMinDeclarado"));
  EXPECT_EQ(reverse[3]["vlMinDeclarado"], 24.5);
  EXPECT_EQ(reverse[3]["vlMaxDeclarado"], 10000.0);
}

TEST_F(RestEndpointTest, AWrongOrMissingAddOnIsABusinessErrorOfTheItem) {
  const std::string bearer = "Bearer " + TokenFor();
  const auto error = [&](const char* product, const char* services) {
    const HttpAnswer answer = endpoint_.PriceBatch(
        bearer, std::string(R"({"idLote":"1","parametrosProduto":[{"coProduto":")") + product +
                    R"(","nuRequisicao":"1",)" + kDefaultParcel +
                    R"(,"vlDeclarado":"100","servicosAdicionais":)" + services + "}]}");
    return json::parse(answer.body)[0].value("txErro", "");
  };
  // 03220 accepts 019 but not 064, which belongs to 03298's list; 04227 accepts 065; 03247 must
  // name 016 and may not add 001 to it.
  EXPECT_EQ(error("03220", R"(["019"])"), "");
  EXPECT_THAT(error("03220", R"(["064"])"), HasSubstr("ERP-048"));
  EXPECT_THAT(error("03140", R"(["064"])"), HasSubstr("ERP-048"));
  EXPECT_EQ(error("04227", R"(["065"])"), "");
  EXPECT_EQ(error("03247", R"(["016","019"])"), "");
  EXPECT_EQ(error("03247", R"(["019"])"),
            "ERP-049: Servico adicional obrigatorio nao informado (016).");
  EXPECT_EQ(error("03247", R"(["016","019","001"])"),
            "ERP-050: Servico adicional 001 nao permitido com o servico 016.");
  EXPECT_EQ(error("03247", R"(["016"])"), "");  // what 016 requires is not insisted on
  // On a GET the same error is the 400's message.
  const HttpAnswer get = endpoint_.PriceGet(bearer, "03247",
                                            {{"cepOrigem", "12420010"},
                                             {"cepDestino", "11420010"},
                                             {"psObjeto", "1000"},
                                             {"tpObjeto", "2"},
                                             {"comprimento", "80"},
                                             {"altura", "20"},
                                             {"largura", "15"}});
  // Without any add-on, 03247 fails on a GET as well, with ERP-049 in msgs.
  EXPECT_EQ(get.status, 400);
  EXPECT_THAT(json::parse(get.body)["msgs"][0].get<std::string>(), HasSubstr("ERP-049"));
}

TEST_F(RestEndpointTest, ADeclaredValueOutsideTheListedRangeIsABusinessError) {
  const std::string bearer = "Bearer " + TokenFor();
  const auto error = [&](const char* value) {
    const HttpAnswer answer = endpoint_.PriceBatch(
        bearer, std::string(R"({"idLote":"1","parametrosProduto":[{"coProduto":"03220",)") +
                    R"("nuRequisicao":"1",)" + kDefaultParcel + R"(,"vlDeclarado":")" + value +
                    R"(","servicosAdicionais":["019"]}]})");
    return json::parse(answer.body)[0].value("txErro", "");
  };
  // 24 is below the listed 24.5, while 24.50 and 10000 pass, so both ends of the range count as
  // inside.
  EXPECT_THAT(error("24"), HasSubstr("ERP-013"));
  EXPECT_EQ(error("24.50"), "");
  EXPECT_EQ(error("10000"), "");
  EXPECT_THAT(error("10000.01"), HasSubstr("ERP-013"));
}

TEST_F(RestEndpointTest, DeadlinesStateTheLastDayAndBatchItemsLeaveTheFlagsOut) {
  const std::string bearer = "Bearer " + TokenFor();
  // A second TokenFor returns the same token, since the clock has not moved.
  const json single = json::parse(Deadline(TokenFor()).body);
  EXPECT_TRUE(single.contains("dataMaxima"));
  EXPECT_TRUE(single.contains("entregaDomiciliar"));
  EXPECT_EQ(single["msgPrazo"], "Prazo calculado");
  const HttpAnswer batch = endpoint_.DeadlineBatch(
      bearer, R"({"idLote":"1","parametrosPrazo":[{"coProduto":"03220","nuRequisicao":"1",)"
              R"("cepOrigem":"12420010","cepDestino":"11420010"}]})");
  const json item = json::parse(batch.body)[0];
  // The ten characters before the suffix hold the date, so a batch item's deadline ends on the
  // last second of that day.
  EXPECT_EQ(item["dataMaxima"].get<std::string>().substr(10), "T23:59:59");
  EXPECT_FALSE(item.contains("entregaDomiciliar"));
  EXPECT_FALSE(item.contains("entregaSabado"));
}

TEST_F(RestEndpointTest, AHyphenatedCepIsRefusedWith400) {
  const std::string bearer = "Bearer " + TokenFor();
  // A hyphen in the origin CEP of a price query, or in the destination of a deadline query, gives
  // 400.
  const HttpAnswer price = endpoint_.PriceGet(bearer, "03220",
                                              {{"cepOrigem", "12420-010"},
                                               {"cepDestino", "11420010"},
                                               {"psObjeto", "1000"},
                                               {"tpObjeto", "1"}});
  EXPECT_EQ(price.status, 400);
  EXPECT_EQ(
      endpoint_
          .DeadlineGet(bearer, "03220", {{"cepOrigem", "12420010"}, {"cepDestino", "11420-010"}})
          .status,
      400);
}

TEST_F(RestEndpointTest, TheContractsServicesForItsOwnCompanyContractAndPostcardOnly) {
  const std::string bearer = "Bearer " + TokenFor();
  const HttpAnswer answer =
      endpoint_.ContractServices(bearer, "00000000000000", "9912345678", "0000000000");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json items = json::parse(answer.body)["itens"];
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0]["codigo"], "03220");
  EXPECT_FALSE(items[0]["descricao"].get<std::string>().empty());
  // The list spans two pages, whatever size is asked.
  const json first = json::parse(answer.body);
  // Pages count from 0: the default request returns the first of two pages, page 1 the rest and
  // page 2 nothing, while page -1 is refused with 400; asking for size 500 still leaves seven
  // items split over the two pages.
  EXPECT_EQ(first["page"]["totalPages"], 2);
  const HttpAnswer second = endpoint_.ContractServices(
      bearer, "00000000000000", "9912345678", "0000000000", {{"page", "1"}, {"size", "500"}});
  ASSERT_EQ(second.status, 200) << second.body;
  const json rest = json::parse(second.body)["itens"];
  EXPECT_EQ(items.size() + rest.size(), 7u);
  EXPECT_EQ(rest.back()["codigo"], "03247");
  EXPECT_TRUE(json::parse(endpoint_
                              .ContractServices(bearer, "00000000000000", "9912345678",
                                                "0000000000", {{"page", "2"}})
                              .body)["itens"]
                  .empty());
  EXPECT_EQ(
      endpoint_
          .ContractServices(bearer, "00000000000000", "9912345678", "0000000000", {{"page", "-1"}})
          .status,
      400);
  EXPECT_EQ(endpoint_.ContractServices(bearer, "00000000000000", "1234", "0000000000").status, 404);
  EXPECT_EQ(endpoint_.ContractServices(bearer, "00000000000000", "9912345678", "9999999999").status,
            404);
  EXPECT_EQ(endpoint_.ContractServices("", "00000000000000", "9912345678", "0000000000").status,
            401);
}

TEST_F(RestEndpointTest, AParameterThatIsNoUtf8Is400InTheApisShape) {
  const std::string bearer = "Bearer " + TokenFor();
  // A byte sequence that is not valid UTF-8, whether in a query value or in the product code,
  // gives 400 with a msgs body.
  const HttpAnswer price = endpoint_.PriceGet(
      bearer, "03220",
      {{"cepOrigem", "\xFF"}, {"cepDestino", "11420010"}, {"psObjeto", "1000"}, {"tpObjeto", "1"}});
  EXPECT_EQ(price.status, 400);
  EXPECT_FALSE(json::parse(price.body)["msgs"].empty());
  const HttpAnswer deadline =
      endpoint_.DeadlineGet(bearer, "\xC3", {{"cepOrigem", "12420010"}, {"cepDestino", "1"}});
  EXPECT_EQ(deadline.status, 400);
}

TEST_F(RestEndpointTest, ExpiredTokensAreFreedWhenANewOneIsMinted) {
  // A life under the reissue margin mints a token per request, as --token-ttl 600 does.
  RestEndpoint endpoint{RestAccount{}, 10min, [this] { return now_; }, 0};
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(endpoint.Token(kBasicSim, R"({"numero":"0000000000"})").status, 201);
    now_ += 1min;
  }
  // Only the tokens of the last ten minutes are still held.
  EXPECT_LE(endpoint.TokensHeld(), 11u);
}

}  // namespace
}  // namespace consulta::sim
