// Tables of the simulator's validation rules: weights, package formats and the order in
// which the rules of one query are checked.
#include "query_rules.h"

#include <gtest/gtest.h>

#include "worked_example.h"

#include <cmath>
#include <functional>

namespace consulta::sim {
namespace {

// Each row pairs a text with the kilograms ReadWeightKg must yield, or with nullopt when the text
// must be refused; a point or a comma both serve as the decimal mark, a missing digit on either
// side of it is tolerated, and so are surrounding spaces, but a sign, an exponent, a unit, a
// second separator or mixed separators each make the text unreadable.
TEST(SimRules, WeightTextWithPointOrComma) {
  const struct {
    const char* text;
    std::optional<double> kg;
  } cases[] = {{"1", 1},
               {"0,300", 0.3},
               {"1.5", 1.5},
               {" 2 ", 2},
               {",5", 0.5},
               {"1,", 1},
               {"0", 0},
               {"30", 30},
               {"", std::nullopt},
               {" ", std::nullopt},
               {",", std::nullopt},
               {"1,2,3", std::nullopt},
               {"1.234,5", std::nullopt},
               {"-1", std::nullopt},
               {"+1", std::nullopt},
               {"abc", std::nullopt},
               {"1e3", std::nullopt},
               {"1 kg", std::nullopt}};
  // The text is printed between quotes so that a failing empty or blank row still shows which one
  // it was.
  for (const auto& c : cases) EXPECT_EQ(ReadWeightKg(c.text), c.kg) << '"' << c.text << '"';
}

TEST(SimRules, CepsYesNoAndDates) {
  // A CEP is exactly eight digits: seven or nine digits, a hyphen, a letter or a leading space
  // each fail.
  EXPECT_TRUE(IsCep("01310100"));
  for (const char* bad : {"", "0131010", "013101000", "01310-10", "0131010a", " 1310100"})
    EXPECT_FALSE(IsCep(bad)) << bad;

  // Empty reads as no, but any text other than one S or N, even one that starts with S, gives
  // nullopt, so a caller can tell an unreadable flag from a no.
  EXPECT_EQ(ReadYesNo("S"), true);
  EXPECT_EQ(ReadYesNo("s"), true);
  EXPECT_EQ(ReadYesNo("N"), false);
  EXPECT_EQ(ReadYesNo(""), false);
  EXPECT_EQ(ReadYesNo("SIM"), std::nullopt);

  // Empty passes, so the date is optional; a leap day passes only in a leap year (2024, not 2023),
  // and a day past the month's end, day 0, month 13, single-digit parts, year-first order and a
  // five-digit year all fail.
  for (const char* good : {"", "31/12/2024", "29/02/2024", "01/01/1900"})
    EXPECT_TRUE(IsCalculationDate(good)) << good;
  for (const char* bad : {"29/02/2023", "31/04/2024", "00/01/2024", "01/13/2024", "1/1/2024",
                          "2024-01-01", "01/01/99999"})
    EXPECT_FALSE(IsCalculationDate(bad)) << bad;
}

// One row of the format table: the format number, the sizes in centimetres, the weight in
// kilograms and the code CheckPackage must return.
struct PackageCase {
  int32_t format;
  Dimensions dims;  // length, height, width, diameter
  double weight;
  const char* code;  // "" when the package is accepted
};

TEST(SimRules, PackageRulesPerFormat) {
  // Every comparison with NaN is false, so this value checks that an unreadable length is refused
  // with the negative-length code instead of slipping past the range checks.
  const double nan = std::nan("");
  // Within a format the codes follow a fixed order: all sizes zero, then each negative size, then
  // each size above its maximum, then each size below its minimum, then the sum; the last box row
  // has three faults and gets only the first. A roll ignores height and width and an envelope
  // ignores diameter, which is why zeros there pass.
  const PackageCase cases[] = {
      // Box: length 16-105, width 11-105, height 2-105, sum <= 200.
      {1, {80, 20, 15, 79}, 1, ""},
      {1, {16, 2, 11, 0}, 1, ""},
      {1, {105, 50, 45, 0}, 1, ""},  // sum exactly 200
      {1, {0, 0, 0, 0}, 1, "-11"},
      {1, {-1, 20, 15, 0}, 1, "-12"},
      {1, {nan, 20, 15, 0}, 1, "-12"},
      {1, {80, 20, -1, 0}, 1, "-13"},
      {1, {80, -1, 15, 0}, 1, "-14"},
      {1, {106, 20, 15, 0}, 1, "-15"},
      {1, {80, 20, 106, 0}, 1, "-16"},
      {1, {80, 106, 15, 0}, 1, "-17"},
      {1, {80, 1.9, 15, 0}, 1, "-18"},
      {1, {80, 20, 10.9, 0}, 1, "-20"},
      {1, {15.9, 20, 15, 0}, 1, "-22"},
      {1, {105, 50, 45.1, 0}, 1, "-23"},
      {1, {106, 1, 10, 0}, 1, "-15"},  // several faults: the length's comes first
      // Roll: length 18-105, diameter 5-91, length + 2 x diameter <= 200.
      {2, {18, 0, 0, 5}, 1, ""},
      {2, {100, 0, 0, 50}, 1, ""},  // exactly 200
      {2, {-5, 0, 0, 10}, 1, "-24"},
      {2, {50, 0, 0, -5}, 1, "-25"},
      {2, {0, 0, 0, 10}, 1, "-26"},
      {2, {50, 0, 0, 0}, 1, "-27"},
      {2, {106, 0, 0, 10}, 1, "-28"},
      {2, {50, 0, 0, 92}, 1, "-29"},
      {2, {17, 0, 0, 10}, 1, "-30"},
      {2, {50, 0, 0, 4}, 1, "-31"},
      {2, {100, 0, 0, 50.5}, 1, "-32"},
      // Envelope: length 16-60, width 11-60, length + width <= 120, weight <= 1 kg.
      {3, {16, 0, 11, 0}, 1, ""},
      {3, {60, 0, 60, 0}, 1, ""},
      {3, {0, 0, 11, 0}, 0.5, "-40"},
      {3, {30, 0, -1, 0}, 0.5, "-40"},
      {3, {61, 0, 30, 0}, 0.5, "-41"},
      {3, {15, 0, 30, 0}, 0.5, "-42"},
      {3, {30, 0, 61, 0}, 0.5, "-45"},
      {3, {30, 0, 10, 0}, 0.5, "-44"},
      {3, {30, 5, 20, 0}, 1.01, "-39"},
      // Unknown formats.
      {0, {80, 20, 15, 0}, 1, "99"},
      {4, {80, 20, 15, 0}, 1, "99"},
  };
  for (const auto& c : cases) {
    // An empty Check means the package is accepted; mapping that to "" lets one comparison cover
    // both outcomes.
    const Check error = CheckPackage(c.format, c.dims, c.weight);
    EXPECT_EQ(error ? error->code : "", c.code)
        << "format " << c.format << " L" << c.dims.length << " H" << c.dims.height << " W"
        << c.dims.width << " D" << c.dims.diameter << " kg " << c.weight;
  }
}

using consulta::testing::WorkedExampleQuery;

// Each row starts from the worked example query, which passes as the first row shows, changes one
// or two fields, and expects the code of the first rule broken; rows that break two rules at once
// pin which of the two is checked first.
TEST(SimRules, FirstBrokenRuleInOrder) {
  const struct {
    const char* what;
    const char* code;
    std::function<void(ParcelQuery&)> change;
  } cases[] = {
      {"valid", "", [](ParcelQuery&) {}},
      {"unknown service", "-1", [](ParcelQuery& q) { q.service_codes = "12345"; }},
      {"unknown service before bad CEPs", "-1",
       [](ParcelQuery& q) {
         // An unknown service code is reported even though both CEPs are now empty.
         q.service_codes = "x";
         q.origin_cep = q.destination_cep = "";
       }},
      {"bad origin before bad destination", "-2",
       [](ParcelQuery& q) {
         // Seven digits at the origin give -2 before the destination's letters can give -3.
         q.origin_cep = "1242001";
         q.destination_cep = "abc";
       }},
      {"bad destination", "-3", [](ParcelQuery& q) { q.destination_cep = "11420-10"; }},
      {"unreadable weight", "99", [](ParcelQuery& q) { q.weight_kg = "um quilo"; }},
      {"package before weight limit", "-15",
       [](ParcelQuery& q) {
         // 40 kg is over the limit, yet the 106 length gives -15, so the package is checked before
         // the weight limit; 30,5 kg is refused and 30 kg accepted, so the limit includes 30.
         q.weight_kg = "40";
         q.dimensions.length = 106;
       }},
      {"weight over 30 kg", "-4", [](ParcelQuery& q) { q.weight_kg = "30,5"; }},
      {"30 kg accepted", "", [](ParcelQuery& q) { q.weight_kg = "30"; }},
      {"SEDEX 10 over 10 kg", "-4",
       [](ParcelQuery& q) {
         // With this service the limit is 10 kg: 10.5 is refused with the same -4 as 30,5 kg
         // elsewhere.
         q.service_codes = "40215";
         q.weight_kg = "10.5";
       }},
      {"envelope over 1 kg", "-39",
       [](ParcelQuery& q) {
         // Format 3 at 1,2 kg gets the envelope's own -39 rather than the general -4.
         q.format = 3;
         q.dimensions = {30, 0, 20, 0};
         q.weight_kg = "1,2";
       }},
      {"own hand not S or N", "99", [](ParcelQuery& q) { q.own_hand = "X"; }},
      {"SEDEX Hoje refuses own hand", "-8",
       [](ParcelQuery& q) {
         // With both add-ons asked for, only own hand's -8 comes back, so it is checked before the
         // receipt notice.
         q.service_codes = "40290";
         q.own_hand = "S";
         q.receipt_notice = "S";
       }},
      {"SEDEX Hoje refuses receipt notice", "-9",
       [](ParcelQuery& q) {
         q.service_codes = "40290";
         q.receipt_notice = "S";
       }},
      {"SEDEX a Cobrar needs a declared value", "-7",
       [](ParcelQuery& q) { q.service_codes = "40045"; }},
      {"declared value over 10.000,00", "-5", [](ParcelQuery& q) { q.declared_value = 10000.01; }},
      {"declared value of 10.000,00 accepted", "",
       [](ParcelQuery& q) { q.declared_value = 10000; }},
      {"declared value below 21,00", "-888", [](ParcelQuery& q) { q.declared_value = 20.99; }},
      {"negative declared value", "-888", [](ParcelQuery& q) { q.declared_value = -1; }},
      {"declared value not a number", "-5",
       [](ParcelQuery& q) { q.declared_value = std::nan(""); }},
      {"bad calculation date", "99", [](ParcelQuery& q) { q.posting_date = "2024-01-01"; }},
      {"SEDEX Hoje outside its city", "-6", [](ParcelQuery& q) { q.service_codes = "40290"; }},
      {"SEDEX Hoje inside its city", "",
       [](ParcelQuery& q) {
         // The same service passes with this destination, so its -6 in the row above depends on
         // the destination CEP alone.
         q.service_codes = "40290";
         q.destination_cep = "12499000";
       }},
      {"SEDEX 10 on the farthest band", "-6",
       [](ParcelQuery& q) {
         q.service_codes = "40215";
         q.destination_cep = "90000000";
       }},
  };
  for (const auto& c : cases) {
    // Each row gets a fresh query, so one row's change never carries into the next.
    ParcelQuery query = WorkedExampleQuery();
    c.change(query);
    const Check error = FirstError(QueryKind::PriceAndDeadline, query.service_codes, query);
    EXPECT_EQ(error ? error->code : "", c.code) << c.what;
    if (error) {
      // Any refusal must also carry a message, not only a code.
      EXPECT_FALSE(error->message.empty()) << c.what;
    }
  }
}

// A deadline query checks the CEPs but not weight or format: an unreadable weight and format 0
// pass, while an empty destination still gives -3.
TEST(SimRules, DeadlineAndFacQueriesCheckOnlyWhatTheyCarry) {
  ParcelQuery query = WorkedExampleQuery();
  query.weight_kg = "not read";
  query.format = 0;
  EXPECT_FALSE(FirstError(QueryKind::Deadline, "40010", query));
  query.destination_cep = "";
  EXPECT_EQ(FirstError(QueryKind::Deadline, "40010", query)->code, "-3");

  // A default query with empty CEPs passes as Fac, so Fac checks only the weight: 0,02 passes, 31
  // gives -4 and an empty weight gives 99.
  ParcelQuery fac;
  fac.weight_kg = "0,02";
  EXPECT_FALSE(FirstError(QueryKind::Fac, "40010", fac));
  fac.weight_kg = "31";
  EXPECT_EQ(FirstError(QueryKind::Fac, "40010", fac)->code, "-4");
  fac.weight_kg = "";
  EXPECT_EQ(FirstError(QueryKind::Fac, "40010", fac)->code, "99");
}

TEST(SimRules, MessagesArePortugueseTextsOfTheCodes) {
  EXPECT_EQ(ErrorOf("-4").message, "Peso excedido.");
  EXPECT_EQ(ErrorOf("-3").message, "CEP de destino inválido.");
  EXPECT_EQ(ErrorOf("-39").message, "Peso excedido para o formato envelope.");
  // The roll's codes for a negative length and for a length over the maximum share their texts
  // with the box's -12 and -15.
  EXPECT_EQ(ErrorOf("-24").message, ErrorOf("-12").message);
  EXPECT_EQ(ErrorOf("-28").message, ErrorOf("-15").message);
}

}  // namespace
}  // namespace consulta::sim
