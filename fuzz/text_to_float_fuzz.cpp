// Fuzz target: the window's number conversion. The first byte is the decimal separator
// of the regional settings, the rest the text box's content. A value is either a finite
// double or the conversion error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "consulta/errors.h"
#include "consulta/presentation/number_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char separator = static_cast<char>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (!std::isfinite(consulta::TextToFloat(text, std::string(1, separator)))) std::abort();
  } catch (const consulta::EConvertError&) {
  }
  return 0;
}
