// The fields of a cServico record in declaration order, with their contract names, for
// the outputs that show every field (JSON and CSV).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "consulta/contract.h"

namespace consulta::cli {

struct RecordField {
  std::string_view name;
  std::variant<int32_t cServico::*, std::string cServico::*> member;
};

const std::array<RecordField, 12>& RecordFields();

// The field's value as text: strings as they are, Codigo in decimal.
std::string RecordFieldText(const cServico& record, const RecordField& field);

}  // namespace consulta::cli
