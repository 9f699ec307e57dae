// Splitting of endpoint URLs with libcurl's URL parser.
#include "http/endpoint_url.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "consulta/errors.h"
#include "echoed_value.h"

namespace consulta {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

[[noreturn]] void ThrowInvalidUrl(const std::string& url) {
  throw ESOAPHTTPException("Invalid url '" + EchoedUrl(url) +
                           "' - only supports 'http' and 'https' schemes");
}

// One part of the URL; an absent part gives the empty text.
std::string Part(CURLU* handle, CURLUPart what, unsigned int flags = 0) {
  char* value = nullptr;
  if (curl_url_get(handle, what, &value, flags) != CURLUE_OK || value == nullptr) return {};
  std::string text(value);
  curl_free(value);
  return text;
}

}  // namespace

EndpointUrl SplitEndpointUrl(const std::string& url) {
  UrlHandle handle(curl_url());
  if (!handle) throw ESOAPHTTPException("Out of memory");
  // Dot segments stay as written: the request target is sent unchanged.
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
    ThrowInvalidUrl(url);

  EndpointUrl parts;
  parts.text = url;
  parts.scheme = Part(handle.get(), CURLUPART_SCHEME);
  if (parts.scheme != "http" && parts.scheme != "https") ThrowInvalidUrl(url);
  parts.host = Part(handle.get(), CURLUPART_HOST);
  if (parts.host.empty()) ThrowInvalidUrl(url);
  const std::string port = Part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  try {
    const unsigned long number = std::stoul(port);
    if (number == 0 || number > 65535) ThrowInvalidUrl(url);
    parts.port = static_cast<unsigned short>(number);
  } catch (const std::logic_error&) {
    ThrowInvalidUrl(url);
  }
  parts.target = Part(handle.get(), CURLUPART_PATH);
  const std::string query = Part(handle.get(), CURLUPART_QUERY);
  if (!query.empty()) parts.target += "?" + query;

  // The client is never handed credentials from the URL, nor a fragment.
  curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_OPTIONS, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  parts.request_url = Part(handle.get(), CURLUPART_URL);
  if (parts.request_url.empty()) ThrowInvalidUrl(url);
  return parts;
}

}  // namespace consulta
