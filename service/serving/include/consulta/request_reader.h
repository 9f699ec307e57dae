// Reads a SOAP 1.1 request message on the serving side (the local simulator of the
// price service): the operation element that the body wraps, its namespace and its
// parameter elements with their texts.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace consulta {

struct SoapRequest {
  std::string operation;            // local name of the body's first element child
  std::string operation_namespace;  // its namespace URI, "" when it has none
  // Local name of each element child of the operation element -> its text (entity
  // references resolved), in document order.
  std::vector<std::pair<std::string, std::string>> params;

  // The text of the first parameter of that local name, or nullptr.
  const std::string* Param(std::string_view name) const;
};

// Parses `bytes` as a SOAP 1.1 request: an Envelope in the SOAP 1.1 envelope namespace,
// an optional Header, then a Body whose first element child is the operation element.
// Malformed XML throws EDOMParseError; any other departure throws consulta::Exception
// saying what is wrong.
SoapRequest ReadSoapRequest(std::string_view bytes);

}  // namespace consulta
