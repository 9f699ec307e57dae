// The REST back end's pure parts: arguments to query strings and batch bodies, reply
// items to records, error texts, expiry times and 429 waits.
#include "rest/rest_mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>

#include "consulta/errors.h"
#include "record_printing.h"
#include "rest/rest_choices.h"
#include "rest/rest_reply_reader.h"
#include "rest/token_client.h"
#include "thrown_message.h"

namespace consulta::rest {
namespace {

using consulta::testing::ThrownMessage;
using ::testing::HasSubstr;
using ::testing::Not;

// A query of CalcPrecoPrazo with the window's default parcel.
ParcelQuery Query(std::string codes = "03220", std::string weight = "1", int32_t format = 1,
                  std::string own_hand = "N", double declared = 0, std::string receipt = "N") {
  ParcelQuery query;
  query.service_codes = codes;
  query.origin_cep = "12420010";
  query.destination_cep = "11420010";
  query.weight_kg = weight;
  query.format = format;
  query.dimensions = {80, 15, 20, 79};
  query.own_hand = own_hand;
  query.declared_value = declared;
  query.receipt_notice = receipt;
  return query;
}

// WeightGrams turns a kilogram text into whole grams as a decimal string and rounds any fraction
// of a gram up. For example, "0,3001" is 300.1 g and gives "301", and "1,2341" is 1234.1 g and
// gives "1235". Blanks around the text are trimmed, leading zeros vanish ("007" gives "7000"), and
// a separator with no digits before it counts as zero kilograms (",5" gives "500").
TEST(RestWeight, KilogramsBecomeWholeGramsRoundedUp) {
  // The accepted decimal separators come from the caller. With both listed, "0,3" and "0.3" read
  // the same.
  const std::vector<std::string> both = {",", "."};
  const struct {
    const char* text;
    const char* grams;
  } cases[] = {{"1", "1000"},     {"0,3", "300"},     {"0.3", "300"},  {" 1,5 ", "1500"},
               {"0,3001", "301"}, {"1,2341", "1235"}, {",5", "500"},   {"0,0001", "1"},
               {"0,3000", "300"}, {"0", "0"},         {"007", "7000"}, {"30", "30000"}};
  for (const auto& c : cases) EXPECT_EQ(WeightGrams(c.text, both), c.grams) << c.text;
}

// The refused texts cover empty or blank input, letters, both separators mixed (so no thousands
// grouping), a sign, an exponent, more than one separator, a lone separator and a unit suffix.
// Each refusal quotes the input and names the nVlPeso field.
TEST(RestWeight, TextsThatAreNoWeightAreRefusedNamingTheInput) {
  const std::vector<std::string> both = {",", "."};
  for (const char* text : {"", " ", "abc", "1,2.3", "1.000,5", "-1", "1e3", "1,2,3", ",", "1 kg"}) {
    try {
      WeightGrams(text, both);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const EConvertError& e) {
      EXPECT_THAT(e.Message(), HasSubstr("'" + std::string(text) + "'"));
      EXPECT_THAT(e.Message(), HasSubstr("nVlPeso"));
    }
  }
  // Only the separators of the settings count.
  EXPECT_THROW(WeightGrams("1.5", {","}), EConvertError);
  EXPECT_EQ(WeightGrams("1,5", {","}), "1500");
}

// RestNumber writes a value with no fraction as plain digits, so 1500.0 gives "1500". Any other
// value is rounded to two decimals with a point, so 10.256 gives "10.26". Infinite and NaN values
// throw EConvertError, and the second argument names the field in that error.
TEST(RestNumbers, WholeNumbersPlainOthersWithTwoDecimals) {
  EXPECT_EQ(RestNumber(80, "x"), "80");
  EXPECT_EQ(RestNumber(0, "x"), "0");
  EXPECT_EQ(RestNumber(10.5, "x"), "10.50");
  EXPECT_EQ(RestNumber(10.256, "x"), "10.26");
  EXPECT_EQ(RestNumber(1500.0, "x"), "1500");
  EXPECT_THROW(RestNumber(std::numeric_limits<double>::infinity(), "nVlAltura"), EConvertError);
  EXPECT_THROW(RestNumber(std::nan(""), "nVlAltura"), EConvertError);
}

// WholeCentimetres rounds up to the next whole centimetre (10.2 and 10.5 give "11", 0.1 gives
// "1"). A value barely past a whole number, such as 15.0000000001, still gives "15", so a
// floating-point trace does not add a centimetre.
TEST(RestNumbers, DimensionsGoInWholeCentimetresRoundedUp) {
  const struct {
    double cm;
    const char* sent;
  } cases[] = {{80, "80"}, {10.2, "11"}, {10.5, "11"}, {0.1, "1"}, {0, "0"}, {15.0000000001, "15"}};
  for (const auto& c : cases) EXPECT_EQ(WholeCentimetres(c.cm, "x"), c.sent) << c.cm;
  EXPECT_THROW(WholeCentimetres(std::nan(""), "nVlAltura"), EConvertError);
  // The brace list fills the query in field order: codes, origin, destination, weight, format, the
  // four dimensions, own hand, declared value, receipt notice and one empty field. Length 10.2 is
  // sent as 11, height 2.01 as 3 and width 15.5 as 16.
  const Parcel parcel = MapPriceQuery(
      ParcelQuery{"03220", "12420010", "11420010", "1", 1, {10.2, 2.01, 15.5, 0}, "N", 0, "N", {}},
      RestSettings{});
  EXPECT_EQ(parcel.length, "11");
  EXPECT_EQ(parcel.height, "3");
  EXPECT_EQ(parcel.width, "16");
}

// ProductCodes splits on commas, trims each entry and left-pads it with zeros to five digits, so
// "3298" becomes "03298". Refused lists include an empty list, letters, six digits, a trailing
// empty entry, a semicolon, path characters and a blank inside a code.
TEST(RestProductCodes, PaddedToFiveDigitsAndCheckedBeforeUse) {
  EXPECT_EQ(ProductCodes("03220, 3298 ,4014"),
            (std::vector<std::string>{"03220", "03298", "04014"}));
  for (const char* list : {"", "SEDEX", "032201", "03220,", "03220;03298", "../x", "03 220"})
    EXPECT_THROW(ProductCodes(list), EConvertError) << list;
}

// Format 1 maps to tpObjeto=2 and sends length, width and height. Format 2 maps to tpObjeto=3 and
// sends length and diameter. Format 3 maps to tpObjeto=1 and sends no dimensions. The product code
// appears both in the path and as coProduto, and weight "1" goes as psObjeto=1000 grams.
TEST(RestMapping, FormatsSendTheirObjectTypeAndOnlyTheirDimensions) {
  const RestSettings settings;
  const struct {
    int32_t format;
    const char* query;
  } cases[] = {
      {1,
       "/preco/v1/nacional/03220?coProduto=03220&cepOrigem=12420010&cepDestino=11420010&"
       "psObjeto=1000&"
       "tpObjeto=2&comprimento=80&largura=20&altura=15"},
      {2,
       "/preco/v1/nacional/03220?coProduto=03220&cepOrigem=12420010&cepDestino=11420010&"
       "psObjeto=1000&"
       "tpObjeto=3&comprimento=80&diametro=79"},
      {3,
       "/preco/v1/nacional/03220?coProduto=03220&cepOrigem=12420010&cepDestino=11420010&"
       "psObjeto=1000&"
       "tpObjeto=1"},
  };
  // Query() gives a single code, so items[0] is the parcel's only item. PriceQueryTarget builds
  // the path and query for that one item.
  for (const auto& c : cases) {
    const Parcel parcel = MapPriceQuery(Query("03220", "1", c.format), settings);
    EXPECT_EQ(PriceQueryTarget(parcel, parcel.items[0], settings), c.query) << c.format;
  }
  // Any format outside 1 to 3, here 0, 4 and -1, must throw from MapPriceQuery, and the message
  // must name nCdFormato.
  for (int32_t format : {0, 4, -1}) {
    try {
      MapPriceQuery(Query("03220", "1", format), settings);
      ADD_FAILURE() << format;
    } catch (const EConvertError& e) {
      EXPECT_THAT(e.Message(), HasSubstr("nCdFormato"));
    }
  }
}

// Own hand "S" adds 002 and receipt notice adds 001, and both flags are read case-insensitively
// ("n" and "s" work). A non-zero declared value sends vlDeclarado plus the product's
// declared-value code: 019 for 03220 and 04014, 064 for 03298 and 04669. The codes go out in
// ascending order after vlDeclarado. With nothing asked and a zero value, no vlDeclarado and no
// service code follow the height.
TEST(RestMapping, AdditionalServicesAndDeclaredValuePerProduct) {
  RestSettings settings;
  settings.products.push_back({"04510", "PAC a vista", "019"});  // listed: its own code wins
  const struct {
    const char* code;
    const char* own_hand;
    double declared;
    const char* receipt;
    const char* tail;
  } cases[] = {
      {"03220", "S", 0, "N", "&servicosAdicionais=002"},
      {"03220", "n", 0, "s", "&servicosAdicionais=001"},
      {"03220", "S", 150.5, "S",
       "&vlDeclarado=150.50&servicosAdicionais=001&servicosAdicionais=002&servicosAdicionais=019"},
      {"03298", "N", 100, "N", "&vlDeclarado=100&servicosAdicionais=064"},
      {"04014", "N", 30, "N", "&vlDeclarado=30&servicosAdicionais=019"},
      {"04669", "N", 30, "N", "&vlDeclarado=30&servicosAdicionais=064"},
      {"04510", "N", 30, "N", "&vlDeclarado=30&servicosAdicionais=019"},
      {"03220", "N", 0, "N", "&altura=15"},
  };
  for (const auto& c : cases) {
    const Parcel parcel =
        MapPriceQuery(Query(c.code, "1", 1, c.own_hand, c.declared, c.receipt), settings);
    const std::string target = PriceQueryTarget(parcel, parcel.items[0], settings);
    EXPECT_THAT(target, ::testing::EndsWith(c.tail)) << c.code << " " << target;
  }
}

// Once a contract is set, the GET query ends with nuContrato and nuDR. The batch body sends nuDR
// as a JSON number and nuContrato as a string. A DR that is empty, has letters or holds a blank
// then makes MapPriceQuery throw.
TEST(RestMapping, ContractSendsContractAndDrAndNeedsTheDr) {
  RestSettings settings;
  settings.contract = "9912208555";
  settings.dr = "10";
  const Parcel parcel = MapPriceQuery(Query(), settings);
  EXPECT_THAT(PriceQueryTarget(parcel, parcel.items[0], settings),
              ::testing::EndsWith("&nuContrato=9912208555&nuDR=10"));
  // The batch id "1" is passed as text and only matters to idLote, which is not checked here.
  const auto body = nlohmann::json::parse(PriceBatchBody(parcel, parcel.items, settings, "1"));
  EXPECT_EQ(body["parametrosProduto"][0]["nuDR"], 10);
  EXPECT_EQ(body["parametrosProduto"][0]["nuContrato"], "9912208555");
  for (const char* dr : {"", "SP", "1 0"}) {
    settings.dr = dr;
    EXPECT_THROW(MapPriceQuery(Query(), settings), EConvertError) << dr;
  }
}

// Query values are percent-encoded, so '&' becomes %26 and '=' becomes %3D. A destination postal
// code carrying "&psObjeto=1" therefore stays one value in both the price target and the deadline
// target.
TEST(RestMapping, QueryValuesAreEscapedSoTheyCannotAddParameters) {
  const RestSettings settings;
  auto query = Query();
  query.destination_cep = "11420010&psObjeto=1";
  const Parcel parcel = MapPriceQuery(query, settings);
  const std::string target = PriceQueryTarget(parcel, parcel.items[0], settings);
  EXPECT_THAT(target, HasSubstr("cepDestino=11420010%26psObjeto%3D1&"));
  EXPECT_THAT(DeadlineQueryTarget(parcel, parcel.items[0]),
              ::testing::EndsWith("cepDestino=11420010%26psObjeto%3D1"));
}

// The batch body copies the given idLote text. Each entry's nuRequisicao is its 1-based position
// in the item list as a string, so the second code gets "2". Weight, object type and declared
// value also go as strings, and servicosAdicionais is a JSON list in code order. Format 1 leaves
// out diametro.
TEST(RestMapping, BatchBodiesNumberItemsByTheirPositionInTheList) {
  const RestSettings settings;
  const Parcel parcel = MapPriceQuery(Query("03220,03298", "0,5", 1, "S", 50), settings);
  const auto price = nlohmann::json::parse(PriceBatchBody(parcel, parcel.items, settings, "7"));
  EXPECT_EQ(price["idLote"], "7");
  ASSERT_EQ(price["parametrosProduto"].size(), 2u);
  const auto& second = price["parametrosProduto"][1];
  EXPECT_EQ(second["coProduto"], "03298");
  EXPECT_EQ(second["nuRequisicao"], "2");
  EXPECT_EQ(second["psObjeto"], "500");
  EXPECT_EQ(second["tpObjeto"], "2");
  EXPECT_EQ(second["vlDeclarado"], "50");
  EXPECT_EQ(second["servicosAdicionais"], nlohmann::json({"002", "064"}));
  EXPECT_FALSE(second.contains("diametro"));
  // Deadline batch entries carry only the product, the position and the two postal codes, with no
  // weight, size or services.
  const auto deadline = nlohmann::json::parse(DeadlineBatchBody(parcel, parcel.items, "7"));
  EXPECT_EQ(deadline["parametrosPrazo"][0], nlohmann::json({{"coProduto", "03220"},
                                                            {"nuRequisicao", "1"},
                                                            {"cepOrigem", "12420010"},
                                                            {"cepDestino", "11420010"}}));
}

// MergeRecord turns the product code into the number 3220, dropping the leading zero. Valor takes
// the final price and ValorSemAdicionais the product price. Service 001 fills
// ValorAvisoRecebimento, 002 fills ValorMaoPropria and the declared-value code fills
// ValorValorDeclarado. With no error, Erro is "0" and MsgErro is empty, and obsFim takes the
// deadline message.
TEST(RestMerge, ItemsFillTheRecordAsTheTableSays) {
  PriceItem price;
  price.product = "03220";
  price.final_price = "1.215,32";
  price.product_price = "1.200,00";
  price.additional = {{"001", "4,30"}, {"002", "5,50"}, {"019", "5,52"}};
  DeadlineItem deadline;
  deadline.days = "3";
  deadline.home_delivery = "S";
  deadline.saturday = "N";
  deadline.message = "Prazo sujeito a alteração.";
  const ParcelItem item{.product = "03220", .position = 1};

  const cServico both = MergeRecord(item, &price, &deadline);
  EXPECT_EQ(both, (cServico{.Codigo = 3220,
                            .Valor = "1.215,32",
                            .PrazoEntrega = "3",
                            .ValorMaoPropria = "5,50",
                            .ValorAvisoRecebimento = "4,30",
                            .ValorValorDeclarado = "5,52",
                            .EntregaDomiciliar = "S",
                            .EntregaSabado = "N",
                            .Erro = "0",
                            .MsgErro = "",
                            .ValorSemAdicionais = "1.200,00",
                            .obsFim = "Prazo sujeito a alteração."}));

  // Here 064 alone still fills ValorValorDeclarado. The own-hand and receipt prices the reply
  // lacks become "0,00" rather than empty, and with no deadline item PrazoEntrega stays empty.
  price.additional = {{"064", "1,00"}};
  const cServico price_only = MergeRecord(item, &price, nullptr);
  EXPECT_EQ(price_only.ValorValorDeclarado, "1,00");
  EXPECT_EQ(price_only.ValorMaoPropria, "0,00");
  EXPECT_EQ(price_only.ValorAvisoRecebimento, "0,00");
  EXPECT_EQ(price_only.PrazoEntrega, "");

  // With no price item, Valor stays empty while the deadline fields are still filled.
  const cServico deadline_only = MergeRecord(item, nullptr, &deadline);
  EXPECT_EQ(deadline_only.Valor, "");
  EXPECT_EQ(deadline_only.PrazoEntrega, "3");

  // The price item's error comes first, else the deadline item's.
  deadline.error = "ERP-007: prazo";
  // Only the code before ": " goes to Erro. Once the price item has an error below, that error
  // replaces the deadline's.
  EXPECT_EQ(MergeRecord(item, &price, &deadline).Erro, "ERP-007");
  price.error = "ERP-049: Servico adicional obrigatorio nao informado (016).";
  const cServico failed = MergeRecord(item, &price, &deadline);
  EXPECT_EQ(failed.Erro, "ERP-049");
  EXPECT_EQ(failed.MsgErro, "Servico adicional obrigatorio nao informado (016).");
}

// SplitItemError accepts a code made of an uppercase prefix (three, five and six letters pass
// here, while one and seven letters do not), a hyphen and one or more non-empty digit groups
// joined by hyphens, followed by ": ". Anything else puts "ERP" in Erro and the whole text in
// MsgErro. An empty text gives Erro "0" and an empty MsgErro.
TEST(RestMerge, ItemErrorsSplitIntoCodeAndText) {
  const struct {
    const char* text;
    const char* code;
    const char* message;
  } cases[] = {
      {"", "0", ""},
      {"ERP-013: Vlr declarado nao permitido", "ERP-013", "Vlr declarado nao permitido"},
      {"PRC-1: x", "PRC-1", "x"},
      {"ABCDE-12: five letters", "ABCDE-12", "five letters"},
      {"ABCDEF-12: six letters", "ABCDEF-12", "six letters"},
      {"ABCDEFG-12: seven letters", "ERP", "ABCDEFG-12: seven letters"},
      {"PPN-145-5: groups of digits", "PPN-145-5", "groups of digits"},
      {"PPN-145-: an empty group", "ERP", "PPN-145-: an empty group"},
      {"E-12: one letter", "ERP", "E-12: one letter"},
      {"ERP-049:no blank", "ERP", "ERP-049:no blank"},
      {"ERP-: no digits", "ERP", "ERP-: no digits"},
      {"erp-1: lower", "ERP", "erp-1: lower"},
      {"CEP de destino inválido.", "ERP", "CEP de destino inválido."},
  };
  for (const auto& c : cases) {
    cServico record;
    SplitItemError(c.text, record);
    EXPECT_EQ(record.Erro, c.code) << c.text;
    EXPECT_EQ(record.MsgErro, c.message) << c.text;
  }
}

// ErrorMessage reads msgs as a list joined by "; " (empty entries skipped) or as a single string,
// then appends "(HTTP status)". Without usable words (HTML, empty body, empty list) it falls back
// to the reason phrase, and to "HTTP error" when that is empty too.
TEST(RestReplies, ErrorTextsFromMessageResponsesOrTheStatus) {
  const struct {
    long status;
    const char* reason;
    const char* body;
    const char* message;
  } cases[] = {
      {400, "Bad Request", R"({"msgs":["CEP de destino inválido."],"date":"x"})",
       "CEP de destino inválido. (HTTP 400)"},
      {400, "Bad Request", R"({"msgs":["A","","B"]})", "A; B (HTTP 400)"},
      {500, "Internal Server Error", R"({"msgs":"Falha"})", "Falha (HTTP 500)"},
      {502, "Bad Gateway", "<html><body>Bad gateway</body></html>", "Bad Gateway (HTTP 502)"},
      {503, "Service Unavailable", "", "Service Unavailable (HTTP 503)"},
      {500, "Internal Server Error", R"({"msgs":[]})", "Internal Server Error (HTTP 500)"},
      {504, "", "", "HTTP error (HTTP 504)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorMessage(c.status, c.reason, c.body), c.message) << c.body;
}

// ServerWords reads the mensagens, txErro, mensagem and msgs fields, joining lists with "; ". In
// these cases ItemErrorOf returns a value only for the 400 and 422 replies with product codes. It
// returns none for the GTW code or for the same ERP text under status 500.
TEST(RestReplies, ServerWordsOfEveryShapeAndWhichOfThemAreAProductsError) {
  const struct {
    long status;
    const char* body;
    const char* words;
    bool item_error;
  } cases[] = {
      {400, R"({"mensagens":["ERP-013: Vlr declarado nao permitido","x"]})",
       "ERP-013: Vlr declarado nao permitido; x", true},
      {422, R"({"txErro":"PPN-145-5: Peso excede o limite"})", "PPN-145-5: Peso excede o limite",
       true},
      {400, R"({"mensagem":"PPN-288: Produto nao vigente"})", "PPN-288: Produto nao vigente", true},
      // The gateway speaks of the token, never of a product.
      {400, R"({"msgs":["GTW-008: Token não válido para este ambiente."]})",
       "GTW-008: Token não válido para este ambiente.", false},
      {500, R"({"msgs":["ERP-013: x"]})", "ERP-013: x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServerWords(c.body), c.words) << c.body;
    EXPECT_EQ(ItemErrorOf(c.status, c.body).has_value(), c.item_error) << c.body;
  }
}

// sgIndicador "O" marks a service mandatory. Each required entry becomes a pair of required code
// and substitute, with a null substitute read as empty. The declared range is read either from
// JSON numbers or from texts with dot thousands and comma decimals: "24,50" gives 24.5 and
// "10.000,00" gives 10000.
TEST(RestReplies, AdditionalServicesCarryWhatTheyRequireExcludeAndTheDeclaredRange) {
  // As recorded for 03247: the range only on the declared-value item, as numbers.
  const auto services = ReadAdditionalServices(R"([
    {"codigo":"016","sgIndicador":"O","requeridos":[{"coRequerido":"019","coSubstituto":null}],
     "excludentes":[{"coExcludente":"001"}]},
    {"codigo":"019","sgIndicador":"P","vlMinDeclarado":25.0,"vlMaxDeclarado":10000.5,
     "requeridos":[],"excludentes":[]},
    {"codigo":"064","vlMinDeclarado":"24,50","vlMaxDeclarado":"10.000,00"}])");
  ASSERT_EQ(services.size(), 3u);
  EXPECT_TRUE(services[0].mandatory);
  EXPECT_EQ(services[0].required, (std::vector<std::pair<std::string, std::string>>{{"019", ""}}));
  EXPECT_EQ(services[0].excluded, std::vector<std::string>{"001"});
  EXPECT_FALSE(services[0].declared_min.has_value());
  EXPECT_EQ(services[1].declared_min, 25.0);
  EXPECT_EQ(services[1].declared_max, 10000.5);
  EXPECT_EQ(services[2].declared_min, 24.5);
  EXPECT_EQ(services[2].declared_max, 10000.0);
  // A requeridos that is a string instead of a list throws, and the message names the field.
  EXPECT_THAT(
      ThrownMessage([] { ReadAdditionalServices(R"([{"codigo":"016","requeridos":"019"}])"); }),
      HasSubstr("'requeridos' that is not a list"));
}

// For a mandatory service missing from the list, ApplyAdditionalServices appends it, removes the
// services it excludes and appends the ones it requires. Each change adds one sentence, in that
// order, to a note that MergeRecord puts in obsFim. In case two, 019 was already asked, so only
// the inclusion of 016 is noted; in case three, 016 was asked, so only 019 is added.
TEST(RestMapping, AMandatoryServiceDropsWhatItExcludesAndBringsWhatItRequires) {
  ProductAdditionalServices reverse;
  reverse.declared_value = "019";
  reverse.mandatory = {"016"};
  // Each rule lists a service code, its (required, substitute) pairs and the codes it excludes.
  reverse.rules = {{"016", {{"019", ""}}, {"001"}}};
  const struct {
    std::vector<std::string> asked;
    std::vector<std::string> sent;
    const char* note;
  } cases[] = {
      {{"001"},
       {"016", "019"},
       "Serviço adicional obrigatório 016 incluído. Serviço adicional 001 retirado: o serviço "
       "obrigatório 016 não o admite. Serviço adicional 019 incluído: o serviço 016 o requer."},
      {{"002", "019"}, {"002", "019", "016"}, "Serviço adicional obrigatório 016 incluído."},
      {{"016"}, {"016", "019"}, "Serviço adicional 019 incluído: o serviço 016 o requer."},
  };
  for (const auto& c : cases) {
    ParcelItem item{.product = "03247", .position = 1, .additional_services = c.asked};
    ApplyAdditionalServices(item, reverse);
    EXPECT_EQ(item.additional_services, c.sent);
    EXPECT_EQ(MergeRecord(item, nullptr, nullptr).obsFim, c.note);
  }
  // A substitute that is there stands in for what is required.
  ProductAdditionalServices substituted;
  // Since substitute 064 is already in the list, required 019 is not appended and the list stays
  // as asked.
  substituted.rules = {{"016", {{"019", "064"}}, {}}};
  ParcelItem item{.product = "03247", .position = 1, .additional_services = {"016", "064"}};
  ApplyAdditionalServices(item, substituted);
  EXPECT_EQ(item.additional_services, (std::vector<std::string>{"016", "064"}));
}

// ApplyAdditionalServices checks the declared amount against the product's range, with both ends
// accepted (25 and 10000.5 pass, 24.99 fails). A value outside the range sets item.refusal, which
// shows the amount and both limits in reais with dot thousands and two comma decimals.
TEST(RestMapping, ADeclaredValueOutsideTheProductsRangeIsRefusedNamingTheRange) {
  ProductAdditionalServices sedex;
  sedex.declared_value = "019";
  sedex.declared_min = 25.0;
  sedex.declared_max = 10000.5;
  const struct {
    double declared;
    const char* refusal;
  } cases[] = {
      {10,
       "Valor declarado R$ 10,00 não permitido para o produto 03220: aceito entre R$ 25,00 e "
       "R$ 10.000,50."},
      {24.99,
       "Valor declarado R$ 24,99 não permitido para o produto 03220: aceito entre R$ 25,00 "
       "e R$ 10.000,50."},
      {25, ""},
      {10000.5, ""},
      {20000,
       "Valor declarado R$ 20.000,00 não permitido para o produto 03220: aceito entre "
       "R$ 25,00 e R$ 10.000,50."},
  };
  for (const auto& c : cases) {
    const Parcel parcel = MapPriceQuery(Query("03220", "1", 1, "N", c.declared), RestSettings{});
    ParcelItem item = parcel.items[0];
    // The amount comes from the parcel built by MapPriceQuery and is passed as the third argument,
    // not taken from the item.
    ApplyAdditionalServices(item, sedex, parcel.declared_amount);
    EXPECT_EQ(item.refusal, c.refusal) << c.declared;
  }
}

// Blanks around a postal code are trimmed, and when removing dots and hyphens leaves eight digits,
// those digits are sent. MapDeadlineQuery gives the same codes as the price mapping.
TEST(RestMapping, PostalCodesGoAsTheirEightDigits) {
  ParcelQuery query = Query();
  query.origin_cep = " 12420-010 ";
  query.destination_cep = "11.420-010";
  const Parcel price = MapPriceQuery(query, RestSettings{});
  EXPECT_EQ(price.cep_origem, "12420010");
  EXPECT_EQ(price.cep_destino, "11420010");
  EXPECT_THAT(DeadlineQueryTarget(MapDeadlineQuery(query), price.items[0]),
              HasSubstr("cepOrigem=12420010&cepDestino=11420010"));
  // Anything else goes as it is, without the blanks around it: the API answers it.
  query.origin_cep = " 1242 ";
  EXPECT_EQ(MapPriceQuery(query, RestSettings{}).cep_origem, "1242");
}

// A numeric prazoEntrega is read as text. dataMaxima keeps only its date part in
// latest_delivery_date, and a latest date that is not in that form leaves the field empty. A
// non-routine message such as the one set below does reach obsFim.
TEST(RestMerge, DeadlineFieldsAsTheRecordShowsThem) {
  const ParcelItem item{.product = "03220", .position = 1};
  DeadlineItem deadline = ReadDeadlineItem(
      R"({"coProduto":"03220","prazoEntrega":4,"dataMaxima":"2026-10-06T23:59:59",)"
      R"("msgPrazo":"Prazo calculado."})");
  const cServico record = MergeRecord(item, nullptr, &deadline);
  EXPECT_EQ(record.latest_delivery_date, "2026-10-06");
  EXPECT_EQ(record.obsFim, "");             // routine
  EXPECT_EQ(record.EntregaDomiciliar, "");  // not stated, as a SOAP record without it
  EXPECT_EQ(record.EntregaSabado, "");
  deadline.message = "Prazo sujeito a alteração.";
  deadline.latest_date = "amanhã";
  const cServico noted = MergeRecord(item, nullptr, &deadline);
  EXPECT_EQ(noted.obsFim, "Prazo sujeito a alteração.");
  EXPECT_EQ(noted.latest_delivery_date, "");
}

// The postcard object has a contract but no dr, so the dr is read from the contrato object, and
// the number 20 becomes the text "20".
TEST(RestToken, TheDrComesFromTheContractWhenThePostcardHasNone) {
  const TokenReply reply =
      ReadTokenReply(R"({"token":"t","expiraEm":"2026-10-05T10:26:51","zoneOffset":"-03:00",)"
                     R"("cartaoPostagem":{"numero":"0067599079","contrato":"9912345678"},)"
                     R"("contrato":{"numero":"9912345678","dr":20}})");
  EXPECT_EQ(reply.contract, "9912345678");
  EXPECT_EQ(reply.dr, "20");
}

// ReadPriceItem refuses empty or non-JSON text, anything but an object, pcFinal as an object,
// servicoAdicional that is not a list, and an object with no pcFinal. ReadDeadlineItems needs a
// list of objects with a readable prazoEntrega. ReadTokenReply needs both token and a readable
// expiraEm.
TEST(RestReplies, BodiesWithoutTheDocumentedShapeAreDecodingErrors) {
  for (const char* body : {"", "not json", "<html/>", "[]", "42", R"({"pcFinal":{}})",
                           R"({"servicoAdicional":3,"pcFinal":"1"})", R"({"coProduto":"03220"})"})
    EXPECT_THROW(ReadPriceItem(body), ERestReplyError) << body;
  for (const char* body : {"{}", R"({"x":1})", "[1]", R"([{"prazoEntrega":[]}])"})
    EXPECT_THROW(ReadDeadlineItems(body), ERestReplyError) << body;
  for (const char* body : {"{}", R"({"token":"t"})", R"({"token":"t","expiraEm":"tomorrow"})",
                           R"({"expiraEm":"2026-10-05T10:26:51"})"})
    EXPECT_THROW(ReadTokenReply(body), ERestReplyError) << body;
  // Numbers where texts are documented are read as texts.
  const auto deadline = ReadDeadlineItem(R"({"coProduto":"03220","prazoEntrega":3})");
  EXPECT_EQ(deadline.days, "3");
}

// A JSON text of `depth` nested lists, or of one list holding `count` empty objects.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
// The result holds count objects plus the enclosing list, so count + 1 JSON values in all.
std::string ManyObjects(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
  return text + "]";
}

// Nesting of exactly kMaxJsonDepth levels is read, and one more level is refused. Exactly
// kMaxJsonValues values are read (the list plus kMaxJsonValues - 1 objects), and one more is
// refused. The error body at 488 uses kMaxJsonDepth - 1 levels because the object around it adds
// one.
TEST(RestReplies, NestingAndValuesBeyondTheirBoundsAreRefusedBeforeTheReplyIsBuilt) {
  const std::string within_depth = Nested(kMaxJsonDepth);
  const std::string too_deep = Nested(kMaxJsonDepth + 1);
  // The list itself is one value.
  const std::string within_count = ManyObjects(kMaxJsonValues - 1);
  const std::string too_many = ManyObjects(kMaxJsonValues);
  const std::string deep_error = R"({"msgs":["x"],"causa":)" + too_deep + "}";
  const std::string wide_error = R"({"msgs":["x"],"causa":)" + too_many + "}";

  // Within the bounds a text of the wrong shape is still read, and refused for its shape.
  EXPECT_THAT(ThrownMessage<ERestReplyError>([&] { ReadPriceItems(within_depth); }),
              HasSubstr("not an object"));
  EXPECT_THAT(ThrownMessage<ERestReplyError>([&] { ReadDeadlineItems(within_count); }),
              HasSubstr("neither a deadline nor an error"));
  EXPECT_EQ(ServerWords(R"({"msgs":["x"],"causa":)" + Nested(kMaxJsonDepth - 1) + "}"), "x");
  // Beyond them nothing is built: every reader refuses, and an error body has no words.
  const std::string depth_refusal =
      "is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  const std::string count_refusal = "holds more than " + std::to_string(kMaxJsonValues) + " values";
  // Each reader's refusal opens with the name of the reply it was reading, followed by the bound
  // that was passed.
  EXPECT_EQ(ThrownMessage<ERestReplyError>([&] { ReadPriceItems(too_deep); }),
            "The price reply of the REST API " + depth_refusal);
  EXPECT_EQ(ThrownMessage<ERestReplyError>([&] { ReadDeadlineItems(too_many); }),
            "The deadline reply of the REST API " + count_refusal);
  EXPECT_THAT(ThrownMessage<ERestReplyError>([&] { ReadTokenReply(too_deep); }),
              HasSubstr(depth_refusal));
  EXPECT_THAT(ThrownMessage<ERestReplyError>([&] { ReadAdditionalServices(too_many); }),
              HasSubstr(count_refusal));
  EXPECT_THAT(ThrownMessage<ERestReplyError>([&] { ReadContractServices(too_deep); }),
              HasSubstr(depth_refusal));
  EXPECT_EQ(ServerWords(deep_error), "");
  EXPECT_EQ(ServerWords(wide_error), "");
  // The first element looks like an item, but the too-deep second element puts the whole text past
  // the bound, so nothing is read and the answer is false.
  EXPECT_FALSE(IsItemList("[{\"coProduto\":\"03220\"}," + too_deep + "]"));
}

// pcFinal must be a JSON string holding money in the accepted form: digits with optional
// dot-separated groups of three after a first group, and an optional comma with digits after it.
// JSON numbers, booleans, exponents, signs, NaN, misplaced or four-digit groups and a missing
// integer or fraction part are refused. A refused value leaves final_price empty and the item's
// error set.
TEST(RestReplies, APriceThatIsNoSumOfMoneyIsTheItemsError) {
  const struct {
    const char* field;  // the JSON value of pcFinal
    bool money;
  } cases[] = {
      {R"("1.215,32")", true}, {R"("20,50")", true},
      {R"("1215,32")", true},  {R"("7")", true},
      {R"("0,00")", true},     {"true", false},
      {"1e+308", false},       {R"("1e+308")", false},
      {"20.5", false},         {"20", false},
      {R"("1.21,50")", false}, {R"(",50")", false},
      {R"("12,")", false},     {R"("-1,00")", false},
      {R"(".215,00")", false}, {R"("1.2155,00")", false},
      {R"("1.215.")", false},  {R"("NaN")", false},
  };
  for (const auto& c : cases) {
    const std::string body =
        std::string(R"({"coProduto":"03220","pcProduto":"10,00","pcFinal":)") + c.field + "}";
    const PriceItem item = ReadPriceItem(body);
    if (c.money) {
      EXPECT_TRUE(item.error.empty()) << c.field << ": " << item.error;
      EXPECT_FALSE(item.final_price.empty()) << c.field;
    } else {
      EXPECT_THAT(item.error, HasSubstr("pcFinal is not a sum of money")) << c.field;
      EXPECT_TRUE(item.final_price.empty()) << c.field;
    }
  }
  // The product price and the additional services' prices are held to it too; the API's
  // own error is kept.
  const PriceItem additional = ReadPriceItem(
      R"({"pcFinal":"11,00","servicoAdicional":[{"coServAdicional":"019","pcServicoAdicional":false}]})");
  EXPECT_THAT(additional.error, HasSubstr("pcServicoAdicional is not a sum of money: false"));
  EXPECT_TRUE(additional.additional.empty());
  EXPECT_EQ(ReadPriceItem(R"({"pcFinal":true,"txErro":"ERP-013: Valor"})").error, "ERP-013: Valor");
  // Of several such prices, the error names the first: pcFinal, pcProduto, then the
  // additional services' in their order.
  const struct {
    const char* body;
    const char* error;
  } several[] = {
      {R"({"pcFinal":1,"pcProduto":2})", "The REST API's price pcFinal is not a sum of money: 1"},
      {R"({"pcFinal":"1,00","pcProduto":2,"servicoAdicional":[{"pcServicoAdicional":3}]})",
       "The REST API's price pcProduto is not a sum of money: 2"},
      {R"({"pcFinal":"1,00","servicoAdicional":[{"pcServicoAdicional":"2,00"},)"
       R"({"pcServicoAdicional":"3.0"},{"pcServicoAdicional":4}]})",
       "The REST API's price pcServicoAdicional is not a sum of money: 3.0"},
  };
  for (const auto& c : several) EXPECT_EQ(ReadPriceItem(c.body).error, c.error) << c.body;
}

// ReadExpiry reads the local time at the given offset and returns it in UTC: 10:26 at -03:00 is
// 13:26 and at +05:30 is 04:56. The offset may omit its colon, and fractional seconds are dropped.
// An offset written inside the time itself wins, so 10:26+01:00 gives 09:26.
TEST(RestToken, ExpiryIsReadAtItsZoneOffset) {
  using namespace std::chrono;
  // The cast to system_clock::duration makes the expected values the same type as ReadExpiry's
  // result.
  const auto utc = [](int h, int m) {
    return time_point_cast<system_clock::duration>(sys_days{2026y / October / 5} + hours{h} +
                                                   minutes{m});
  };
  const struct {
    const char* local;
    const char* offset;
    std::optional<system_clock::time_point> expected;
  } cases[] = {
      {"2026-10-05T10:26:00", "-03:00", utc(13, 26)},
      {"2026-10-05T10:26:00", "+05:30", utc(4, 56)},
      {"2026-10-05T10:26:00", "Z", utc(10, 26)},
      {"2026-10-05T10:26:00", "-0300", utc(13, 26)},
      {"2026-10-05T10:26:00.123", "-03:00", utc(13, 26)},
      {"2026-10-05T10:26:00+01:00", "-03:00", utc(9, 26)},
      // Beyond what the clock holds: the latest time, not a wrapped one in the past.
      {"2999-01-01T00:00:00", "-03:00", system_clock::time_point::max()},
      {"9999-12-31T23:59:59", "Z", system_clock::time_point::max()},
      {"0001-01-01T00:00:00", "Z", system_clock::time_point::min()},
      {"2026-10-05T10:26:00", "", std::nullopt},
      {"2026-10-05T10:26:00", "03:00", std::nullopt},
      {"2026-02-30T10:26:00", "Z", std::nullopt},
      {"2026-10-05 25:00:00", "Z", std::nullopt},
      {"05/10/2026 10:26", "Z", std::nullopt},
  };
  // Years beyond the clock's range become the clock's max or min. A missing or unsigned offset, an
  // impossible day, an hour of 25 and non-ISO layouts give nullopt.
  for (const auto& c : cases) EXPECT_EQ(ReadExpiry(c.local, c.offset), c.expected) << c.local;
}

// RetryDelay waits 1 second when the header is missing or unreadable, including negatives and
// suffixes. Plain seconds are capped at 5, so "120" and an overflowing number both give 5. An HTTP
// date is measured from now and clamped to 0 to 5 seconds: 07:28:03 gives 3 and a past time gives
// 0. RFC 850 and asctime dates are read, but zones other than GMT and invalid fields fall back to
// 1.
TEST(RestToken, RetryAfterWaitIsBoundedAndReadsSecondsOrADate) {
  using namespace std::chrono;
  // The reply's time: Wed, 21 Oct 2026 07:28:00 GMT.
  const system_clock::time_point now = sys_days{2026y / October / 21} + hours{7} + minutes{28};
  const struct {
    const char* retry_after;  // nullptr: no header
    seconds expected;
  } cases[] = {
      {nullptr, seconds(1)},
      {"", seconds(1)},
      {"0", seconds(0)},
      {"3", seconds(3)},
      {"120", seconds(5)},
      {"99999999999999999999999", seconds(5)},
      {"-4", seconds(1)},
      {"3 s", seconds(1)},
      {"Wed, 21 Oct 2026 07:28:03 GMT", seconds(3)},
      {"Wed, 21 Oct 2026 07:27:00 GMT", seconds(0)},
      {"Thu, 22 Oct 2026 07:28:00 GMT", seconds(5)},
      {"Wednesday, 21-Oct-26 07:28:02 GMT", seconds(2)},
      {"Wed Oct 21 07:28:04 2026", seconds(4)},
      {"Wed, 21 Oct 2026 07:28:03 CET", seconds(1)},
      {"Wed, 32 Oct 2026 07:28:03 GMT", seconds(1)},
      {"Wed, 21 Oct 2026 25:28:03 GMT", seconds(1)},
      // Past what the clock's ticks reach: the longest wait, not a wrapped-around time.
      {"Fri, 31 Dec 9999 23:59:59 GMT", seconds(5)},
      {"Sat, 12 Apr 2262 00:00:00 GMT", seconds(5)},
      {"Mon, 01 Jan 1000 00:00:00 GMT", seconds(0)},
  };
  for (const auto& c : cases) {
    // The string copy stays alive through the call, so the pointer passed is valid, and a null
    // pointer stands for an absent header.
    const std::string value = c.retry_after ? c.retry_after : "";
    EXPECT_EQ(RetryDelay(c.retry_after ? &value : nullptr, now), c.expected)
        << (c.retry_after ? c.retry_after : "(none)");
  }
  // A date is read from the reply's own time when it has one, not from this machine's.
  HttpResponse reply;
  reply.status = 429;
  reply.headers = {{"Date", "Wed, 21 Oct 2026 07:28:00 GMT"},
                   {"Retry-After", "Wed, 21 Oct 2026 07:28:02 GMT"}};
  EXPECT_EQ(RetryDelay(reply), seconds(2));
  // A reply dated centuries back and a wait dated centuries ahead: the gap is longer
  // than the clock's ticks reach, still the longest wait.
  reply.headers = {{"Date", "Mon, 01 Jan 1900 00:00:00 GMT"},
                   {"Retry-After", "Fri, 31 Dec 9999 23:59:59 GMT"}};
  EXPECT_EQ(RetryDelay(reply), seconds(5));
}

// The expected value is "Basic " followed by the base64 of user, colon and code. "a:b" is 3 bytes
// and needs no padding, while "ab:cd" at 5 bytes and the 14-byte first pair each end in one '='.
TEST(RestToken, BasicAuthorizationEncodesUserAndAccessCode) {
  EXPECT_EQ(BasicAuthorization("sim", "sim-codigo"), "Basic c2ltOnNpbS1jb2RpZ28=");
  EXPECT_EQ(BasicAuthorization("a", "b"), "Basic YTpi");
  EXPECT_EQ(BasicAuthorization("ab", "cd"), "Basic YWI6Y2Q=");
}

}  // namespace
}  // namespace consulta::rest
