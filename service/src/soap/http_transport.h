// The SOAP exchange of the proxy over the HTTP client: one POST per operation call with
// its SOAPAction and text/xml header lines, the credentials prompt on an authentication
// demand, the checks of the reply's status and content type and its multipart boundary;
// and the GET that fetches the service description (private header of the library).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "consulta/credentials_prompt.h"
#include "consulta/transport_settings.h"
#include "http/endpoint_url.h"
#include "http/http_client.h"

namespace consulta {

struct HttpReply {
  long status = 0;
  std::string content_type;
  std::string boundary;  // multipart boundary, empty unless multipart/related
  std::string body;
};

class HttpTransport {
 public:
  explicit HttpTransport(TransportSettings settings = {});

  // Splits and validates the endpoint URL; throws ESOAPHTTPException
  // "Invalid url '%s' - only supports 'http' and 'https' schemes".
  void SetURL(const std::string& url);
  const std::string& URL() const { return url_; }
  void SetSOAPAction(const std::string& action);
  void SetCredentialsPrompt(CredentialsPrompt* prompt) { prompt_ = prompt; }  // may be null

  // The POST exchange: sends the body, returns the whole reply (status < 300 or 500).
  HttpReply Execute(std::string_view request_body);

  // The GET fetch of a document, on a connection of its own that is closed afterwards.
  std::string Get(const std::string& url);

  // The HTTP client underneath, with its counters; one deadline over every fetch and
  // exchange of a call is its BeginCall.
  HttpClient& Client() { return client_; }

 private:
  // Readies post_ for the endpoint and action set (its header lines and failure text).
  void PreparePost();

  HttpClient client_;
  std::optional<EndpointUrl> endpoint_;
  std::string url_;
  std::string action_;
  CredentialsPrompt* prompt_ = nullptr;  // not owned
  HttpPost post_;            // the POST of the endpoint and action set; Execute sets its body
  bool post_ready_ = false;  // whether post_ holds them
};

}  // namespace consulta
