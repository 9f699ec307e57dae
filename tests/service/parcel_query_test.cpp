#include "consulta/parcel_query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "consulta/quote_source.h"
#include "recording_service.h"

namespace consulta {
namespace {

using testing::RecordingService;

// Every field different from every other, so that two swapped fields show.
ParcelQuery DistinctQuery(std::optional<std::string> posting_date) {
  return {.service_codes = "40010,41106",
          .origin_cep = "12420010",
          .destination_cep = "11420-010",
          .weight_kg = "0,300",
          .format = 2,
          .dimensions = {.length = 80.5, .height = 20.25, .width = 15.0 / 7, .diameter = 1.0 / 3},
          .own_hand = "S",
          .declared_value = 1234.56,
          .receipt_notice = "n",
          .posting_date = std::move(posting_date)};
}

// The fourteen arguments of DistinctQuery in contract order, company code and password empty.
std::vector<ParamValue> DistinctArguments() {
  return {std::string(),
          std::string(),
          std::string("40010,41106"),
          std::string("12420010"),
          std::string("11420-010"),
          std::string("0,300"),
          int32_t{2},
          80.5,
          20.25,
          15.0 / 7,
          1.0 / 3,
          std::string("S"),
          1234.56,
          std::string("n")};
}

std::vector<ParamValue> Dated(std::vector<ParamValue> arguments, std::string date) {
  arguments.emplace_back(std::move(date));
  return arguments;
}

// What a deadline operation carries of DistinctQuery.
ParcelQuery RouteOnly() {
  ParcelQuery query;
  query.service_codes = "40010,41106";
  query.origin_cep = "12420010";
  query.destination_cep = "11420-010";
  return query;
}

TEST(ParcelQueryTest, ArgumentsInContractOrderAndBackToTheQueryTheOperationCarries) {
  const struct {
    const char* operation;
    ParcelQuery query;
    std::vector<ParamValue> arguments;
    ParcelQuery carried;  // the query read back from the arguments
  } cases[] = {
      {"CalcPrecoPrazo", DistinctQuery(std::nullopt), DistinctArguments(),
       DistinctQuery(std::nullopt)},
      {"CalcPreco", DistinctQuery(std::nullopt), DistinctArguments(), DistinctQuery(std::nullopt)},
      {"CalcPrazo",
       DistinctQuery(std::nullopt),
       {std::string("40010,41106"), std::string("12420010"), std::string("11420-010")},
       RouteOnly()},
      {"CalcPrecoPrazoData", DistinctQuery("16/12/2026"), Dated(DistinctArguments(), "16/12/2026"),
       DistinctQuery("16/12/2026")},
      // A dated operation sends an empty date for a query without one, and reads it back
      // as set.
      {"CalcPrecoPrazoData", DistinctQuery(std::nullopt), Dated(DistinctArguments(), ""),
       DistinctQuery("")},
      // A query of the price operations sends no date.
      {"CalcPrecoPrazo", DistinctQuery("16/12/2026"), DistinctArguments(),
       DistinctQuery(std::nullopt)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    const OperationDesc& operation = *FindOperation(c.operation);
    const std::vector<ParamValue> arguments = ArgumentsOf(c.query, operation);
    EXPECT_EQ(arguments, c.arguments);
    // Each argument has the type of its parameter (ParamValue's alternatives are in the
    // order of XsType), as the request builder demands.
    ASSERT_EQ(arguments.size(), operation.params.size());
    for (std::size_t i = 0; i < arguments.size(); ++i)
      EXPECT_EQ(arguments[i].index(), static_cast<std::size_t>(operation.params[i].type))
          << operation.params[i].name;
    EXPECT_EQ(QueryOf(operation, arguments), c.carried);

    // The call helper asks CalcPrecoPrazoData exactly when the query has a date.
    const std::string_view called = c.query.posting_date ? "CalcPrecoPrazoData" : "CalcPrecoPrazo";
    if (operation.name != called) continue;
    RecordingService service;
    EXPECT_NE(CallCalcPrecoPrazo(service, c.query), nullptr);
    EXPECT_EQ(service.operation_name, operation.name);
    EXPECT_EQ(service.captured, c.arguments);
    // The typed seam of a contract that takes positional arguments only sends the same.
    RecordingService through_seam;
    EXPECT_NE(ContractQuotes(through_seam).Quote(c.query), nullptr);
    EXPECT_EQ(through_seam.operation_name, operation.name);
    EXPECT_EQ(through_seam.captured, c.arguments);
  }
}

// A contract that also takes typed queries is asked them as they are.
class TypedContract : public RecordingService, public QuoteSource {
 public:
  std::unique_ptr<cResultado> Quote(const ParcelQuery& query) override {
    quoted = query;
    return std::make_unique<cResultado>();
  }
  std::vector<ProductIdentity> QueryIdentity(const ParcelQuery&) const override {
    return {{"40010", "typed"}};
  }
  std::optional<ParcelQuery> quoted;
};

TEST(ParcelQueryTest, TheSeamOfAContractThatTakesTypedQueriesSkipsThePositionalOperations) {
  TypedContract contract;
  ContractQuotes quotes(contract);
  EXPECT_NE(quotes.Quote(DistinctQuery("16/12/2026")), nullptr);
  EXPECT_EQ(contract.quoted, DistinctQuery("16/12/2026"));
  EXPECT_EQ(contract.operation_name, "");
  EXPECT_EQ(quotes.QueryIdentity(DistinctQuery(std::nullopt)),
            (std::vector<ProductIdentity>{{"40010", "typed"}}));

  // The positional operations are named by their arguments as a request writes them, one
  // identity per product.
  RecordingService positional;
  const auto identities = ContractQuotes(positional).QueryIdentity(DistinctQuery(std::nullopt));
  const std::string arguments = ContractArgumentsText(DistinctQuery(std::nullopt));
  EXPECT_EQ(identities, (std::vector<ProductIdentity>{{"40010", arguments + "product=40010\n"},
                                                      {"41106", arguments + "product=41106\n"}}));
  EXPECT_THAT(arguments, ::testing::StartsWith("CalcPrecoPrazo\nnCdEmpresa=0:\n"));
}

TEST(ParcelQueryTest, TheCanonicalTextNamesEveryFieldAndTellsEveryChangeApart) {
  EXPECT_EQ(CanonicalQueryText(DistinctQuery("16/12/2026")),
            "nCdServico=40010,41106\n"
            "sCepOrigem=12420010\n"
            "sCepDestino=11420-010\n"
            "nVlPeso=0,300\n"
            "nCdFormato=2\n"
            "nVlComprimento=80.5\n"
            "nVlAltura=20.25\n"
            "nVlLargura=2.142857142857143\n"
            "nVlDiametro=0.3333333333333333\n"
            "sCdMaoPropria=S\n"
            "nVlValorDeclarado=1234.56\n"
            "sCdAvisoRecebimento=n\n"
            "sDtCalculo=16/12/2026\n"
            "strDataCalculo=16/12/2026\n");
  const ParcelQuery base = DistinctQuery(std::nullopt);
  std::vector<ParcelQuery> changed(11, base);
  changed[0].service_codes = "40010";
  changed[1].origin_cep = "12420011";
  changed[2].destination_cep = "11420010";
  changed[3].weight_kg = "0.300";
  changed[4].format = 1;
  changed[5].dimensions.length = 80.50000000000001;
  changed[6].dimensions.height = 20;
  changed[7].dimensions.width = 2;
  changed[8].dimensions.diameter = 0;
  changed[9].own_hand = "N";
  changed[10].declared_value = 1234.5;
  changed.push_back(base);
  changed.back().receipt_notice = "N";
  changed.push_back(base);
  changed.back().posting_date = "";
  for (const ParcelQuery& query : changed) {
    ASSERT_NE(query, base);
    EXPECT_NE(CanonicalQueryText(query), CanonicalQueryText(base)) << CanonicalQueryText(query);
  }
  EXPECT_EQ(CanonicalQueryText(ParcelQuery(base)), CanonicalQueryText(base));
}

TEST(ParcelQueryTest, MissingOrMistypedArgumentsLeaveTheirFieldsAtTheDefault) {
  const OperationDesc& operation = *FindOperation("CalcPrecoPrazoData");
  std::vector<ParamValue> arguments = Dated(DistinctArguments(), "16/12/2026");
  arguments[6] = 2.0;                  // nCdFormato must be an int32
  arguments[7] = std::string("80.5");  // nVlComprimento must be a double
  arguments.resize(12);                // nothing from nVlValorDeclarado on
  ParcelQuery expected = DistinctQuery(std::nullopt);
  expected.format = 0;
  expected.dimensions.length = 0;
  expected.declared_value = 0;
  expected.receipt_notice.clear();
  EXPECT_EQ(QueryOf(operation, arguments), expected);
}

}  // namespace
}  // namespace consulta
