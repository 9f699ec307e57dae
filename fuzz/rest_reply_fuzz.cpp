// Fuzz target: the REST back end's JSON reply reader. The first byte picks the reply
// kind (price or deadline item, their batch lists, the token, the additional services
// and contract services lists, a failed call's error text and whether a failed batch
// still lists its items); the rest is the body. Every outcome must be a record or a
// decoding error, and an error text is always produced.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "consulta/errors.h"
#include "rest/rest_reply_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  namespace rest = consulta::rest;
  try {
    switch (data[0] % 8) {
      case 0:
        (void)rest::ReadPriceItem(body).final_price.size();
        break;
      case 1:
        for (const auto& item : rest::ReadPriceItems(body)) (void)item.additional.size();
        break;
      case 2:
        (void)rest::ReadDeadlineItem(body).days.size();
        break;
      case 3:
        (void)rest::ReadDeadlineItems(body).size();
        break;
      case 4:
        (void)rest::ReadTokenReply(body).token.size();
        break;
      case 5:
        (void)rest::ReadAdditionalServices(body).size();
        (void)rest::ReadContractServices(body).size();
        break;
      case 6:
        (void)rest::IsItemList(body);
        break;
      default:
        if (rest::ErrorMessage(400, "Bad Request", body).empty()) __builtin_trap();
        break;
    }
  } catch (const consulta::ERestReplyError&) {
  }
  return 0;
}
