// A stored quote's records in one value of its row: a version byte, the number of text
// fields a record carries, then each record as its code and its text fields in the order of
// kServicoTextFields, every text with its length before it (so any text, separators and
// empty ones included, comes back as it went in).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "consulta/contract.h"

namespace consulta::store {

// The bytes of `records`.
std::string PackRecords(const std::vector<cServico>& records);

// The records `packed` holds; nullopt when the bytes are no encoding this build reads.
std::optional<std::vector<cServico>> UnpackRecords(std::string_view packed);

}  // namespace consulta::store
