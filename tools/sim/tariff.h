// The simulator's tariff model: the postal services it knows, the distance band of a
// route, the chargeable weight, prices, fees and deadlines. Plain arithmetic on
// validated input, no I/O; README.md in this folder documents every figure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "consulta/parcel_query.h"

namespace consulta::sim {

// Money in centavos.
using Cents = int64_t;

inline constexpr int kBandCount = 5;
// A deadline of kNotServed days means the service does not run on that band.
inline constexpr int kNotServed = -1;

struct ServiceInfo {
  int32_t code;                               // 40010, 4014, ...
  std::string_view name;                      // "SEDEX", "PAC", ...
  int price_percent;                          // of the reference price table
  double max_weight_kg;                       // heavier objects get "Peso excedido"
  std::array<int, kBandCount> deadline_days;  // by band 1..5; kNotServed where not offered
  int saturday_up_to_band;  // EntregaSabado "S" on bands up to this one (0: never)
  bool accepts_own_hand;
  bool accepts_receipt_notice;
  bool requires_declared_value;
};

// The number of a service code of one to nine digits ("04014" gives 4014), or nullopt.
std::optional<int32_t> ServiceCodeNumber(std::string_view code);
// The service of a code such as "40010" or "04014" ("4014" too), or nullptr.
const ServiceInfo* FindService(std::string_view code);

// Distance band 1..5 of two well-formed 8-digit CEPs: 1 when the first three digits
// agree, 2 when the first digit agrees, 3 when the first digits differ by one, 4 when
// they differ by two to four, 5 otherwise.
int DistanceBand(std::string_view cep_origem, std::string_view cep_destino);

enum class Format { Box = 1, Roll = 2, Envelope = 3 };

// A parcel's measures in cm, as the query carries them.
using Dimensions = ParcelDimensions;

// Volumetric weight of the package in kg (box: L x W x H / 6000; roll: L x D x D /
// 6000; envelope: 0).
double VolumetricWeightKg(Format format, const Dimensions& dims);
// The weight the price is taken from: the volumetric weight when it exceeds 5 kg and
// the real weight, else the real weight.
double ChargeableWeightKg(double weight_kg, Format format, const Dimensions& dims);

// Freight of the service on the band for a chargeable weight (rounded up to whole
// kilograms, at least one).
Cents FreightCents(const ServiceInfo& service, int band, double chargeable_kg);

inline constexpr Cents kOwnHandFee = 550;
inline constexpr Cents kReceiptNoticeFee = 430;
inline constexpr Cents kMinDeclaredValue = 2100;
inline constexpr Cents kMaxDeclaredValue = 1'000'000;
// Fee of the declared value: 0.7 % of it, rounded to the nearest centavo.
Cents DeclaredValueFee(Cents declared_value);
// A value in reais as centavos, rounded to the nearest; nullopt when out of range.
std::optional<Cents> ToCents(double reais);

// Deadline in days on the band, or kNotServed.
int DeadlineDays(const ServiceInfo& service, int band);
// "S" when the destination gets home delivery: every CEP but those whose last three
// digits are 970 to 999 (community post boxes).
bool HomeDelivery(std::string_view cep_destino);
bool SaturdayDelivery(const ServiceInfo& service, int band);

// "1.234,56": thousands grouped with ".", two decimals after ",".
std::string FormatMoney(Cents cents);

}  // namespace consulta::sim
