// The HTTP exchange of the proxy: one POST per operation call over one kept-alive
// connection, and the GET that fetches the service description.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "consulta/credentials_prompt.h"
#include "consulta/http_request.h"
#include "consulta/transport_settings.h"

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
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // Splits and validates the endpoint URL; throws ESOAPHTTPException
  // "Invalid url '%s' - only supports 'http' and 'https' schemes".
  void SetURL(const std::string& url);
  const std::string& URL() const;
  void SetSOAPAction(const std::string& action);
  void SetCredentialsPrompt(CredentialsPrompt* prompt);  // not owned; may be null

  // The POST exchange: sends the body, returns the whole reply (status < 300 or 500).
  HttpReply Execute(std::string_view request_body);

  // One generic request over the kept-alive connection, with the same time-outs, reply
  // bound, TLS verification and proxy variables as the exchange, and never the
  // credentials prompt. Every status comes back as data; a header line holding a
  // control character is refused (ESOAPHTTPException) before anything is sent.
  HttpResponse Send(const HttpRequest& request);

  // The GET fetch of a document, on a connection of its own that is closed afterwards.
  std::string Get(const std::string& url);

  // Bounds every fetch and exchange from now until EndCall() by one deadline,
  // `call_timeout` from now; time spent at the credentials prompt moves it later.
  void BeginCall();
  void EndCall();

  // Connections this transport has opened so far, by POST and GET alike (for tests and
  // benchmarks).
  long ConnectionsOpened() const;

  // Writes in which the last POST handed its body to the connection: 1 for a body of at
  // most kMaxSingleWrite bytes, which goes out with the headers; one per piece otherwise.
  int BodyPiecesWritten() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace consulta
