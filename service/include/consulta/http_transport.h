// The HTTP exchange of the proxy: one POST per operation call over one kept-alive
// connection, and the GET that fetches the service description.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "consulta/credentials_prompt.h"

namespace consulta {

// Connect time-out and the time a transfer may go without progress before it fails.
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{30'000};
inline constexpr std::chrono::milliseconds kDefaultStallTimeout{60'000};
// Longest time one exchange or fetch may take in all, however steadily the server sends.
inline constexpr std::chrono::milliseconds kDefaultExchangeTimeout{120'000};
// Longest time one call of the proxy may take in all: the description and its imports,
// the exchange and its authentication rounds (not the time the user takes at a
// credentials prompt). A description with many imports would otherwise hold a call for
// as many exchange time-outs.
inline constexpr std::chrono::milliseconds kDefaultCallTimeout{120'000};
// Largest reply body held in memory.
inline constexpr std::size_t kDefaultMaxReplyBytes = 64u * 1024u * 1024u;
// Largest single write of a request body.
inline constexpr std::size_t kMaxSingleWrite = 32768;

struct TransportSettings {
  std::string Agent = "ConsultaPrazo SOAP 1.2";
  std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
  std::chrono::milliseconds stall_timeout = kDefaultStallTimeout;
  std::chrono::milliseconds exchange_timeout = kDefaultExchangeTimeout;
  std::chrono::milliseconds call_timeout = kDefaultCallTimeout;
  std::size_t max_reply_bytes = kDefaultMaxReplyBytes;
};

struct HttpReply {
  long status = 0;
  std::string content_type;
  std::string boundary;  // multipart boundary, empty unless multipart/related
  std::string body;
};

// The multipart boundary derived from a reply's Content-Type.
std::string MultipartBoundary(std::string_view content_type);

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
