// Postal codes (CEP) as people type them, reduced to the 8 digits the services take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace consulta {

// A postal code as people type it ("12420-010", "12.420-010", " 12420010") as its
// digits; nullopt unless it holds exactly 8 digits and nothing else but hyphens, dots
// and blanks. The command line and CSV rows (both back ends), the window's REST mode and
// the REST back end itself send postal codes through it.
std::optional<std::string> CepDigits(std::string_view text);

}  // namespace consulta
