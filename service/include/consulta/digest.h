// SHA-256 of bytes: what names a query's request in the quote store and the bytes of a
// service description read from a file. The same on every platform.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace consulta {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace consulta
