// Fuzz target: the int32 reader of reply fields. A text is either read, and then the
// value's own written form reads back to it, or fails with the conversion error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "consulta/errors.h"
#include "consulta/lexical.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const int32_t value = consulta::ReadInt32(text);
    if (consulta::ReadInt32(consulta::WriteInt32(value)) != value) std::abort();
  } catch (const consulta::EConvertError&) {
  }
  return 0;
}
