// Fuzz target: the reply decoder on any body, plain or multipart (boundary line first,
// see fuzz_input.h). Every outcome must be a result, a null result or one of the
// library's errors; one decoder serves every input, as one proxy serves every call.
// Whenever the one-pass reader takes an envelope, the tree reader must give it the very
// same result: the one-pass reader may leave any envelope to the tree, never answer
// differently.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "consulta/contract.h"
#include "consulta/errors.h"
#include "fuzz_input.h"
#include "soap/reply_decoder.h"
#include "soap/reply_stream_reader.h"
#include "soap/reply_tree_reader.h"

namespace {

bool SameRecord(const consulta::cServico& a, const consulta::cServico& b) {
  if (a.Codigo != b.Codigo) return false;
  for (const consulta::ServicoTextField& field : consulta::kServicoTextFields)
    if (a.*field.member != b.*field.member) return false;
  return true;
}

bool SameResult(const consulta::cResultado* a, const consulta::cResultado* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->Servicos.size() != b->Servicos.size()) return false;
  for (size_t i = 0; i < a->Servicos.size(); ++i)
    if (!SameRecord(*a->Servicos[i], *b->Servicos[i])) return false;
  return true;
}

void CompareReaders(std::string_view envelope) {
  std::optional<std::unique_ptr<consulta::cResultado>> plain = consulta::ReadPlainReply(envelope);
  if (!plain) return;
  std::unique_ptr<consulta::cResultado> tree;
  try {
    tree = consulta::ReadReplyTree(envelope);
  } catch (const consulta::Exception&) {
    std::abort();  // the one-pass reader gave a result where the tree gives an error
  }
  if (!SameResult(plain->get(), tree.get())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static consulta::ReplyDecoder decoder;
  const auto input = consulta::fuzz::SplitBoundary(data, size);
  try {
    auto result = decoder.DecodeReply(input.body, input.boundary);
    if (result)
      for (const auto& servico : result->Servicos)
        if (servico) (void)servico->Valor.size();
  } catch (const consulta::Exception&) {
  }
  if (input.boundary.empty()) CompareReaders(input.body);
  return 0;
}
