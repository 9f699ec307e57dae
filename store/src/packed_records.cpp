#include "packed_records.h"

#include <cstdint>

namespace consulta::store {
namespace {

constexpr unsigned char kEncodingVersion = 1;

// Bounds on what a row may claim, so that a damaged or forged file cannot make a read
// build more than a reply ever holds: a row keeps one product's records (one, or a few).
constexpr uint64_t kMaxFields = 256;
constexpr std::size_t kMaxRecords = 1000;

// Unsigned LEB128: seven bits a byte, the high bit set on all but the last.
void AppendNumber(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

bool ReadNumber(std::string_view& in, uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (in.empty()) return false;
    const auto byte = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// Codes are small and may be negative: zigzag keeps both short.
uint64_t Zigzag(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  return (bits << 1) ^ (value < 0 ? UINT32_MAX : 0u);
}

int32_t Unzigzag(uint64_t value) {
  const auto bits = static_cast<uint32_t>(value);
  return static_cast<int32_t>((bits >> 1) ^ (bits & 1 ? UINT32_MAX : 0u));
}

}  // namespace

std::string PackRecords(const std::vector<cServico>& records) {
  std::string out;
  out += static_cast<char>(kEncodingVersion);
  AppendNumber(out, kServicoTextFields.size());
  for (const cServico& record : records) {
    AppendNumber(out, Zigzag(record.Codigo));
    for (const ServicoTextField& field : kServicoTextFields) {
      const std::string& text = record.*field.member;
      AppendNumber(out, text.size());
      out += text;
    }
  }
  return out;
}

std::optional<std::vector<cServico>> UnpackRecords(std::string_view packed) {
  std::vector<cServico> records;
  if (packed.empty()) return records;
  if (static_cast<unsigned char>(packed.front()) != kEncodingVersion) return std::nullopt;
  packed.remove_prefix(1);
  // A later build may write more fields: those this one does not know are skipped.
  uint64_t fields = 0;
  if (!ReadNumber(packed, fields) || fields == 0 || fields > kMaxFields) return std::nullopt;
  while (!packed.empty()) {
    if (records.size() == kMaxRecords) return std::nullopt;
    cServico& record = records.emplace_back();
    uint64_t code = 0;
    if (!ReadNumber(packed, code) || code > UINT32_MAX) return std::nullopt;
    record.Codigo = Unzigzag(code);
    for (uint64_t i = 0; i < fields; ++i) {
      uint64_t length = 0;
      if (!ReadNumber(packed, length) || length > packed.size()) return std::nullopt;
      if (i < kServicoTextFields.size())
        record.*kServicoTextFields[i].member = std::string(packed.substr(0, length));
      packed.remove_prefix(length);
    }
  }
  return records;
}

}  // namespace consulta::store
