// Tables of the simulator's tariff model: services, bands, weights, prices, money.
#include "tariff.h"

#include <gtest/gtest.h>

namespace consulta::sim {
namespace {

// FindService takes the service code as text and accepts one leading zero for four-digit codes
// ("04014" and "4014" both find 4014). Text that is not exactly the code's digits finds nothing,
// including empty text, a space, a minus sign or extra leading zeros.
TEST(SimTariff, FindsServicesByCodeWithOrWithoutLeadingZero) {
  const struct {
    const char* code;
    int32_t expected;  // 0: unknown
  } cases[] = {{"40010", 40010}, {"40045", 40045}, {"40215", 40215}, {"40290", 40290},
               {"41106", 41106}, {"04014", 4014},  {"4014", 4014},   {"04510", 4510},
               {"99999", 0},     {"4001a", 0},     {"", 0},          {" 40010", 0},
               {"-40010", 0},    {"0000040010", 0}};
  for (const auto& c : cases) {
    const ServiceInfo* service = FindService(c.code);
    // A null result is compared as 0, so found and unknown codes go through one check; the code is
    // streamed so a failure names its case.
    EXPECT_EQ(service ? service->code : 0, c.expected) << c.code;
  }
}

// The band depends only on the first digits of the two codes. Three equal leading digits give 1
// and an equal first digit gives 2. First digits 1 apart give 3, 2 to 4 apart give 4, and farther
// apart give 5.
TEST(SimTariff, DistanceBandFromLeadingDigits) {
  const struct {
    const char* from;
    const char* to;
    int band;
  } cases[] = {
      {"01310100", "01311000", 1},  // same first three digits
      {"12420010", "11420010", 2},  // same first digit
      {"10000000", "20000000", 3},  // first digits one apart
      {"01000000", "20000000", 4},  // two apart
      {"60000000", "90000000", 4},  // three apart
      {"40000000", "00000000", 4},  // four apart
      {"01000000", "90000000", 5},  // far
      {"90000000", "01000000", 5},  // symmetric
  };
  for (const auto& c : cases) EXPECT_EQ(DistanceBand(c.from, c.to), c.band) << c.from << c.to;
}

// The volumetric weight is length × height × width / 6000, so 60 × 30 × 60 gives 108000 / 6000 =
// 18 kg. A roll uses length × diameter², so 100 × 30 × 30 / 6000 = 15. A small package keeps its
// actual weight.
TEST(SimTariff, ChargeableWeightTakesVolumetricWeightOfLargePackages) {
  const struct {
    Format format;
    Dimensions dims;  // length, height, width, diameter
    double weight;
    double expected;
  } cases[] = {
      {Format::Box, {80, 20, 15, 79}, 1, 1},   // 4 kg volumetric: not large
      {Format::Box, {60, 30, 60, 0}, 2, 18},   // 18 kg volumetric
      {Format::Box, {60, 30, 60, 0}, 20, 20},  // heavier than its volume
      {Format::Roll, {100, 0, 0, 30}, 1, 15},  // L x D x D / 6000
      {Format::Envelope, {60, 0, 60, 0}, 0.5, 0.5},
  };
  // The results are doubles, so they are compared within a few units of rounding.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ChargeableWeightKg(c.weight, c.format, c.dims), c.expected);
}

// Weight is rounded up to whole kilograms, never below one. The price is the band's first kilogram
// plus one rate for each further kilogram. In band 2, 2715 − 2375 = 340 cents per extra kilogram.
TEST(SimTariff, FreightByServiceBandAndWholeKilograms) {
  const ServiceInfo& sedex = *FindService("40010");
  const ServiceInfo& pac = *FindService("41106");
  const ServiceInfo& sedex10 = *FindService("40215");
  EXPECT_EQ(FreightCents(sedex, 2, 1), 2375);
  EXPECT_EQ(FreightCents(sedex, 2, 0), 2375);  // below one kilogram: the first one
  EXPECT_EQ(FreightCents(sedex, 2, 0.3), 2375);
  EXPECT_EQ(FreightCents(sedex, 2, 1.01), 2715);  // a started kilogram counts whole
  EXPECT_EQ(FreightCents(sedex, 5, 3), 5820 + 2 * 1360);
  // 0.62 × 1980 = 1227.6, which becomes 1228.
  EXPECT_EQ(FreightCents(pac, 1, 1), 1228);      // 62 % of 19,80, rounded
  // The numbers fit 1.6 × (4590 + 980) = 8912: the factor applies to both kilograms.
  EXPECT_EQ(FreightCents(sedex10, 4, 2), 8912);  // 160 % of 45,90 + 9,80
}

TEST(SimTariff, FeesDeadlinesAndDeliveryFlags) {
  // The fee is 0.7% of the declared value: 900000 × 0.007 = 6300.
  EXPECT_EQ(DeclaredValueFee(900000), 6300);
  EXPECT_EQ(DeclaredValueFee(2100), 15);  // 14,7 centavos round up
  EXPECT_EQ(ToCents(9000.0), 900000);
  // A value whose cents cannot be held gives an empty result instead of overflowing.
  EXPECT_FALSE(ToCents(1e300));

  const ServiceInfo& hoje = *FindService("40290");
  // This service delivers the same day in band 1 and serves no other band.
  EXPECT_EQ(DeadlineDays(hoje, 1), 0);
  EXPECT_EQ(DeadlineDays(hoje, 2), kNotServed);
  EXPECT_EQ(DeadlineDays(*FindService("41106"), 5), 10);
  EXPECT_TRUE(SaturdayDelivery(*FindService("40010"), 3));
  EXPECT_FALSE(SaturdayDelivery(*FindService("40010"), 4));
  EXPECT_FALSE(SaturdayDelivery(*FindService("41106"), 1));

  // The three codes share their first five digits, so the limit for home delivery falls between
  // 969 and 970.
  EXPECT_TRUE(HomeDelivery("12345969"));
  EXPECT_FALSE(HomeDelivery("12345970"));
  EXPECT_FALSE(HomeDelivery("12345999"));
}

TEST(SimTariff, MoneyHasThousandsDotsAndDecimalComma) {
  const struct {
    Cents cents;
    const char* text;
  } cases[] = {{0, "0,00"},
               {5, "0,05"},
               {2375, "23,75"},
               {99999, "999,99"},
               {100000, "1.000,00"},
               {123456, "1.234,56"},
               {100000000, "1.000.000,00"}};
  // Cents below 100 are padded to "0,05", and a dot goes before each group of three digits in the
  // whole part.
  for (const auto& c : cases) EXPECT_EQ(FormatMoney(c.cents), c.text);
}

}  // namespace
}  // namespace consulta::sim
