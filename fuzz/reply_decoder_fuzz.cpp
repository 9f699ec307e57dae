// Fuzz target: the reply decoder on any body, plain or multipart (boundary line first,
// see fuzz_input.h). Every outcome must be a result, a null result or one of the
// library's errors; one decoder serves every input, as one proxy serves every call.
#include <cstddef>
#include <cstdint>

#include "consulta/contract.h"
#include "consulta/errors.h"
#include "consulta/reply_decoder.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static consulta::ReplyDecoder decoder;
  static const consulta::OperationDesc& operation = *consulta::FindOperation("CalcPrecoPrazo");
  const auto input = consulta::fuzz::SplitBoundary(data, size);
  try {
    auto result = decoder.DecodeReply(input.body, input.boundary, operation);
    if (result)
      for (const auto& servico : result->Servicos)
        if (servico) (void)servico->Valor.size();
  } catch (const consulta::Exception&) {
  }
  return 0;
}
