// The endpoint URL split into the parts the HTTP transport works with.
#pragma once

#include <string>

namespace consulta {

struct EndpointUrl {
  std::string text;         // the URL as supplied (messages show it)
  std::string scheme;       // "http" or "https"
  std::string host;         // host name, IPv6 literals in brackets
  unsigned short port = 0;  // explicit port, else 80 or 443
  std::string target;       // path followed by the query, as written
  std::string request_url;  // what the client is given: no user info, no fragment
};

// Splits `url`; a user name or password in it is ignored. Any scheme but http and https,
// or a URL that cannot be split, throws ESOAPHTTPException
// "Invalid url '%s' - only supports 'http' and 'https' schemes".
EndpointUrl SplitEndpointUrl(const std::string& url);

}  // namespace consulta
