// The simulator's SOAP endpoint without the HTTP server around it: takes the body and
// SOAPAction header of a POST and gives the status, content type and body to send.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace consulta::sim {

inline constexpr std::string_view kXmlContentType = "text/xml; charset=utf-8";

struct HttpAnswer {
  int status = 200;
  std::string content_type{kXmlContentType};
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // beside the content type
};

// A request of one of the nine operations gets 200 and its result envelope. A body
// that is no SOAP 1.1 request, an unknown operation, a parameter that is no number of
// its type or a SOAPAction that names another operation gets 500 and a fault with the
// code "soap:Client". An empty SOAPAction is not checked.
HttpAnswer AnswerSoapPost(std::string_view body, std::string_view soap_action);

// A 500 answer carrying a fault of code "soap:Client".
HttpAnswer ClientFault(std::string_view fault_string);

// A decimal number as the wire carries it ("80", "1.5", "-2.5", "1E-5"; blanks around
// it allowed); nullopt for anything else, NaN and infinities included.
std::optional<double> ReadWireDecimal(std::string_view text);

}  // namespace consulta::sim
