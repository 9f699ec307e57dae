// Figures of the simulator's tariff model (documented in README.md).
#include "tariff.h"

#include <cmath>
#include <cstdlib>

namespace consulta::sim {
namespace {

// Reference price table (SEDEX 40010) by band: the first kilogram and each further one.
constexpr std::array<Cents, kBandCount> kFirstKg{1980, 2375, 3140, 4590, 5820};
constexpr std::array<Cents, kBandCount> kExtraKg{210, 340, 590, 980, 1360};

constexpr int X = kNotServed;
// Looked up by numeric code, so "04014" and "4014" both reach the entry 4014. Each row follows
// ServiceInfo's field order: code, name, percent, maximum kg, deadlines by band, Saturday band
// limit and the three flags.
constexpr std::array<ServiceInfo, 7> kServices{{
    {40010, "SEDEX", 100, 30, {1, 1, 2, 3, 4}, 3, true, true, false},
    {40045, "SEDEX a Cobrar", 104, 30, {1, 1, 2, 3, 4}, 3, true, true, true},
    {40215, "SEDEX 10", 160, 10, {1, 1, 1, 2, X}, 4, true, true, false},
    {40290, "SEDEX Hoje", 220, 10, {0, X, X, X, X}, 1, false, false, false},
    {41106, "PAC", 62, 30, {3, 5, 6, 8, 10}, 0, true, true, false},
    {4014, "SEDEX à vista", 91, 30, {1, 1, 2, 3, 4}, 3, true, true, false},
    {4510, "PAC à vista", 56, 30, {3, 5, 6, 8, 10}, 0, true, true, false},
}};

constexpr double kVolumetricDivisor = 6000;
constexpr double kVolumetricThresholdKg = 5;

int Digit(char c) { return c - '0'; }

}  // namespace

// Nine digits at most keep the value within int32: 999,999,999 is below 2,147,483,647.
std::optional<int32_t> ServiceCodeNumber(std::string_view code) {
  if (code.empty() || code.size() > 9) return std::nullopt;
  int32_t value = 0;
  for (char c : code) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + Digit(c);
  }
  return value;
}

const ServiceInfo* FindService(std::string_view code) {
  const auto number = ServiceCodeNumber(code);
  if (!number) return nullptr;
  for (const auto& service : kServices)
    if (service.code == *number) return &service;
  return nullptr;
}

// For "01310100" and "01311000" the prefix "013" agrees, giving band 1; for "01310100" and
// "20040002" the first digits differ by 2, giving band 4.
int DistanceBand(std::string_view cep_origem, std::string_view cep_destino) {
  if (cep_origem.substr(0, 3) == cep_destino.substr(0, 3)) return 1;
  const int gap = std::abs(Digit(cep_origem[0]) - Digit(cep_destino[0]));
  if (gap == 0) return 2;
  if (gap == 1) return 3;
  if (gap <= 4) return 4;
  return 5;
}

double VolumetricWeightKg(Format format, const Dimensions& dims) {
  switch (format) {
    case Format::Box:
      // A box of 40 x 30 x 30 cm gives 36000 / 6000 = 6 kg.
      return dims.length * dims.width * dims.height / kVolumetricDivisor;
    case Format::Roll:
      return dims.length * dims.diameter * dims.diameter / kVolumetricDivisor;
    case Format::Envelope:
      break;
  }
  return 0;
}

double ChargeableWeightKg(double weight_kg, Format format, const Dimensions& dims) {
  const double volumetric = VolumetricWeightKg(format, dims);
  // Both conditions are required: a volumetric 4.8 kg is ignored even for a 1 kg parcel, while 6
  // kg replaces a real 2 kg.
  if (volumetric > kVolumetricThresholdKg && volumetric > weight_kg) return volumetric;
  return weight_kg;
}

// SEDEX (100 %) on band 1 at 2.3 kg: ceil gives 3, extra 2, reference 1980 + 2 * 210 = 2400 and
// freight 2400; PAC (62 %) gives (148800 + 50) / 100 = 1488.
Cents FreightCents(const ServiceInfo& service, int band, double chargeable_kg) {
  const auto kilograms = static_cast<Cents>(std::ceil(chargeable_kg));
  const Cents extra = kilograms > 1 ? kilograms - 1 : 0;
  // Bands 1 to 5 map to array indexes 0 to 4.
  const std::size_t i = static_cast<std::size_t>(band - 1);
  const Cents reference = kFirstKg[i] + extra * kExtraKg[i];
  return (reference * service.price_percent + 50) / 100;
}

// 10000 centavos give (70000 + 500) / 1000 = 70; the +500 rounds halves up.
Cents DeclaredValueFee(Cents declared_value) { return (declared_value * 7 + 500) / 1000; }

std::optional<Cents> ToCents(double reais) {
  // The 1e12 bound keeps reais * 100 far inside the range llround can return.
  if (!std::isfinite(reais) || std::fabs(reais) > 1e12) return std::nullopt;
  return static_cast<Cents>(std::llround(reais * 100));
}

int DeadlineDays(const ServiceInfo& service, int band) {
  return service.deadline_days[static_cast<std::size_t>(band - 1)];
}

// The last three digits are compared as text, which orders like numbers because both sides are
// three digits: "969" is below "970", "970" is not.
bool HomeDelivery(std::string_view cep_destino) { return cep_destino.substr(5) < "970"; }

bool SaturdayDelivery(const ServiceInfo& service, int band) {
  // Bands start at 1, so a limit of 0 never gives Saturday delivery.
  return band <= service.saturday_up_to_band;
}

// 123456 gives units "1234"; a '.' goes before each position with a multiple of three digits left,
// giving "1.234", then ",56".
std::string FormatMoney(Cents cents) {
  std::string out;
  if (cents < 0) {
    out += '-';
    cents = -cents;
  }
  const std::string units = std::to_string(cents / 100);
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i > 0 && (units.size() - i) % 3 == 0) out += '.';
    out += units[i];
  }
  const Cents fraction = cents % 100;
  out += ',';
  out += static_cast<char>('0' + fraction / 10);
  out += static_cast<char>('0' + fraction % 10);
  return out;
}

}  // namespace consulta::sim
