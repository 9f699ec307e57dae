// One generic HTTP request and its reply, as the transport exchanges them for callers
// that speak plain HTTP (the REST back end) rather than the SOAP exchange.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace consulta {

struct HttpHeader {
  std::string name;
  std::string value;
};

// A request: method ("GET", "POST", ...), absolute URL, extra header lines and body.
// Header names and values that hold CR, LF, NUL or another control character are
// refused before anything is sent.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
};

// The reply. Every status, 4xx and 5xx included, comes back as data; only an exchange
// that fails (no connection, a time-out, a reply over the size bound, a malformed
// reply) is raised as an exception.
struct HttpResponse {
  long status = 0;
  std::string reason;
  std::vector<HttpHeader> headers;  // in the order received
  std::string body;

  // The value of the first header of that name (ASCII case-insensitive), or null.
  const std::string* Header(std::string_view name) const;
};

}  // namespace consulta
