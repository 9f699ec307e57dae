// Fuzz target: the split of a multipart/related body (boundary line first, see
// fuzz_input.h). It either fails with the library's error or yields parts that lie
// within the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "consulta/errors.h"
#include "fuzz_input.h"
#include "http/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto input = consulta::fuzz::SplitBoundary(data, size);
  try {
    const consulta::MultipartMessage message = consulta::SplitMultipart(input.body, input.boundary);
    size_t total = message.envelope.size();
    for (const auto& attachment : message.attachments) total += attachment.content.size();
    if (total > input.body.size()) std::abort();  // parts cannot hold more than the body
  } catch (const consulta::Exception&) {
  }
  return 0;
}
