// What the two readers of a reply's envelope share about its records: the fields of a
// cServico by element name, and the memory that the records of one reply may take
// (private header of the library).
#pragma once

#include <cstddef>
#include <string_view>

#include "consulta/contract.h"

namespace consulta::reply {

// The fields of cServico in declaration order: Codigo (index 0), the integer, then the
// text fields of the contract's table (index i + 1 for kServicoTextFields[i]).
inline constexpr std::size_t kServicoFieldCount = 1 + kServicoTextFields.size();

// The index of the field that an element of that local name fills, or -1.
int ServicoFieldIndex(std::string_view name);

// What a record takes: the record itself and its text.
std::size_t RecordSize(const cServico& record);

// What the records of one reply may still take (their text and the records themselves):
// a fixed allowance plus a multiple of the envelope's size. References let many items
// share one element, and each item gets a copy of its text; without a bound a small
// reply could ask for gigabytes.
class RecordAllowance {
 public:
  explicit RecordAllowance(std::size_t envelope_size);
  // Takes `size` bytes; false (and nothing taken) when less remains.
  bool TryCharge(std::size_t size);
  // Takes `size` bytes, or throws ESOAPDomConvertError "Reply records exceed the size
  // allowed".
  void Charge(std::size_t size);

 private:
  std::size_t remaining_;
};

}  // namespace consulta::reply
