// The HTTP client on libcurl: one kept-alive connection for the requests of a caller,
// a connection of its own for each document fetch, one deadline over a whole call, the
// reply bound, TLS verification and the proxy environment variables (private header of
// the library).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "consulta/credentials_prompt.h"
#include "consulta/transport_settings.h"
#include "http/http_request.h"

namespace consulta {

// A status of 300 or more other than 500 fails with "%s (%d) - '%s'": the reason phrase,
// the status and `url` (ESOAPHTTPException).
void CheckReplyStatus(long status, const std::string& reason, const std::string& url);

// A POST for a protocol spoken over HTTP, on the kept-alive connection.
struct HttpPost {
  std::string url;                        // as supplied; messages and demands show it
  std::string request_url;                // what the client is given (SplitEndpointUrl)
  std::vector<std::string> header_lines;  // exactly these: the client adds none of its own
  std::string_view body;                  // must outlive the call
  std::string place;                      // ends the message of a failed transfer
  // Called with each reply's status before a failed transfer is raised; may raise it.
  std::function<void(long status, const std::string& reason)> check_status;
  // Answers an authentication demand (401, or 407 from a proxy) with the credentials to
  // send the request again with, or throws to end the call. Without it a demand is a
  // reply like any other.
  std::function<Credentials(const AuthDemand&)> ask_credentials;
};

// The reply to a POST: its status, its first Content-Type ("" when none) and its body.
struct HttpPostReply {
  long status = 0;
  std::string content_type;
  std::string body;
};

class HttpClient {
 public:
  explicit HttpClient(TransportSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // One request over the kept-alive connection, never with prompted credentials. Every
  // status comes back as data; a header line holding a control character is refused
  // (ESOAPHTTPException) before anything is sent.
  HttpResponse Send(const HttpRequest& request);

  // A body up to kMaxSingleWrite goes out with the headers and may be sent again after
  // an authentication demand; a longer one is announced by its length and handed out in
  // pieces, and never sent again. Credentials entered once travel with every later POST.
  HttpPostReply Post(const HttpPost& post);

  // The GET fetch of a document (Accept: */*), on a connection of its own that is closed
  // afterwards; statuses fail as CheckReplyStatus says, `place` ends the message of a
  // failed transfer.
  std::string Get(const std::string& url, const std::string& place);

  // Bounds every request from now until EndCall() by one deadline, `call_timeout` from
  // now; time spent answering an authentication demand moves it later.
  void BeginCall();
  void EndCall();
  // Bounds every request from now until EndCall() by the deadline of `other`'s call (a
  // request of the same call sent on another connection at the same time).
  void ShareCallOf(const HttpClient& other);

  // Closes the kept-alive connection: the next request opens a new one.
  void Disconnect();

  // Connections opened so far, by every kind of request.
  long ConnectionsOpened() const;

  // Writes in which the last POST handed its body to the connection: 1 for a body of at
  // most kMaxSingleWrite bytes, which goes out with the headers; one per piece otherwise.
  int BodyPiecesWritten() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Ends the client's call (BeginCall, ShareCallOf) when it goes out of scope, however the
// call's work ends.
class CallEnd {
 public:
  explicit CallEnd(HttpClient& client) : client_(client) {}
  ~CallEnd() { client_.EndCall(); }
  CallEnd(const CallEnd&) = delete;
  CallEnd& operator=(const CallEnd&) = delete;

 private:
  HttpClient& client_;
};

}  // namespace consulta
