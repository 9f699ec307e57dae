// Fuzz target: the request builder's round trip. The input gives the operation
// namespace and the texts of the string parameters of CalcPrecoPrazo (pieces separated
// by NUL bytes; missing ones are empty). The builder either refuses them with the
// library's error, or writes a request that the request reader reads back to the same
// operation, namespace and texts (a text of white space only reads as empty: the
// reader drops such text nodes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "consulta/contract.h"
#include "consulta/errors.h"
#include "consulta/lexical.h"
#include "consulta/request_reader.h"
#include "soap/request_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const consulta::OperationDesc& operation = *consulta::FindOperation("CalcPrecoPrazo");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto next_piece = [&input] {
    const size_t end = input.find('\0');
    const std::string_view piece = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return std::string(piece);
  };
  const std::string operation_namespace = next_piece();
  std::vector<consulta::ParamValue> arguments;
  for (const consulta::ParamDesc& param : operation.params) {
    switch (param.type) {
      case consulta::XsType::String:
        arguments.emplace_back(next_piece());
        break;
      case consulta::XsType::Int32:
        arguments.emplace_back(int32_t{-1});
        break;
      case consulta::XsType::Double:
        arguments.emplace_back(0.5);
        break;
    }
  }
  std::string request;
  try {
    request = consulta::BuildRequest(operation, arguments, operation_namespace);
  } catch (const consulta::Exception&) {
    return 0;  // refused: a text that the request cannot carry
  }
  // What the builder wrote must read back as it was given.
  const consulta::SoapRequest read = consulta::ReadSoapRequest(request);
  if (read.operation != operation.name || read.operation_namespace != operation_namespace ||
      read.params.size() != operation.params.size())
    std::abort();
  for (size_t i = 0; i < operation.params.size(); ++i) {
    if (read.params[i].first != operation.params[i].name) std::abort();
    if (const auto* text = std::get_if<std::string>(&arguments[i]))
      if (read.params[i].second != *text &&
          !(read.params[i].second.empty() &&
            text->find_first_not_of(" \t\r\n") == std::string::npos))
        std::abort();
  }
  return 0;
}
