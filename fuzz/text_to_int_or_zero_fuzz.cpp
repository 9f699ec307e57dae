// Fuzz target: the window's lenient integer reading, which never fails: any exception
// escapes and ends the run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "consulta/presentation/myunit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  volatile int32_t value = consulta::TextToIntOrZero(text);
  (void)value;
  return 0;
}
