#include "consulta/presentation/failure_message.h"

#include "consulta/errors.h"

namespace consulta {

std::string FailureBoxText(const std::string& message) {
  if (message.empty()) return message;
  // Bytes are read unsigned: the last byte of a multi-byte character is above ".".
  const auto last = static_cast<unsigned char>(message.back());
  if (last > static_cast<unsigned char>('.')) return message + ".";
  return message;
}

std::string MessageOf(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  return error.what();
}

}  // namespace consulta
