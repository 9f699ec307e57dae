// Fuzz target: the simulator's SOAP endpoint, from the request reader to the answer.
// The input is the SOAPAction line, then the body. The answer is a 200 result or a
// 500 fault, and the client's reply decoder reads it as such: a result for a 200, the
// fault for a 500.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "consulta/contract.h"
#include "consulta/errors.h"
#include "consulta/installation_settings.h"
#include "consulta/registry.h"
#include "consulta/reply_decoder.h"
#include "fuzz_input.h"
#include "soap_endpoint.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  consulta::RegisterCalcPrecoPrazoContract(consulta::InstallationServiceNamespace());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static consulta::ReplyDecoder decoder;
  // The first line is the SOAPAction (the same split as a boundary line).
  const auto input = consulta::fuzz::SplitBoundary(data, size);
  const consulta::sim::HttpAnswer answer =
      consulta::sim::AnswerSoapPost(input.body, input.boundary);
  if (answer.status != 200 && answer.status != 500) std::abort();
  if (answer.body.empty()) std::abort();
  if (answer.status == 200) {
    // A result answers an operation of the contract.
    const size_t open = answer.body.find("Response xmlns");
    const size_t start = answer.body.rfind('<', open);
    if (open == std::string_view::npos || start == std::string_view::npos) std::abort();
    if (consulta::FindOperation(
            std::string_view(answer.body).substr(start + 1, open - start - 1)) == nullptr)
      std::abort();
  }
  try {
    auto result = decoder.DecodeReply(answer.body, "");
    if (answer.status != 200 || !result) std::abort();
  } catch (const consulta::ERemotableException&) {
    if (answer.status != 500) std::abort();
  }
  return 0;
}
