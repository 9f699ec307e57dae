#include "soap/reply_records.h"

#include "consulta/errors.h"

namespace consulta::reply {
namespace {

// Half of what a whole reply may add to memory (4 MiB and 16 times its size), since its
// tree or its bytes are held meanwhile.
constexpr std::size_t kRecordAllowance = std::size_t{2} << 20;
constexpr std::size_t kRecordAmplification = 8;

}  // namespace

int ServicoFieldIndex(std::string_view name) {
  if (name == kCodigoField) return 0;
  for (std::size_t i = 0; i < kServicoTextFields.size(); ++i)
    if (kServicoTextFields[i].name == name) return static_cast<int>(i + 1);
  return -1;
}

std::size_t RecordSize(const cServico& record) {
  std::size_t size = sizeof record;
  for (const ServicoTextField& field : kServicoTextFields) size += (record.*field.member).size();
  return size;
}

RecordAllowance::RecordAllowance(std::size_t envelope_size)
    : remaining_(kRecordAllowance + kRecordAmplification * envelope_size) {}

bool RecordAllowance::TryCharge(std::size_t size) {
  if (size > remaining_) return false;
  remaining_ -= size;
  return true;
}

void RecordAllowance::Charge(std::size_t size) {
  if (!TryCharge(size)) throw ESOAPDomConvertError("Reply records exceed the size allowed");
}

}  // namespace consulta::reply
