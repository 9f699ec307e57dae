// The HTTP client on libcurl: the requests of a caller over one kept-alive connection,
// the POST of a protocol spoken over HTTP on that same connection with its
// authentication rounds, and the GET of a document on a connection of its own.
#include "http/http_client.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "consulta/errors.h"
#include "consulta/text.h"
#include "echoed_value.h"
#include "http/call_deadline.h"
#include "http/curl_connection.h"
#include "http/endpoint_url.h"
#include "http/reply_head.h"

namespace consulta {
namespace {

using http::CallDeadline;
using http::Connection;

constexpr long kMiB = 1024 * 1024;

// "64 MiB", "512 KiB" or "1000 bytes".
std::string SizeText(std::size_t bytes) {
  if (bytes >= static_cast<std::size_t>(kMiB) && bytes % kMiB == 0)
    return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// The authentication scheme a challenge header offers, as libcurl's mask.
unsigned long SchemeMask(std::string_view challenge) {
  switch (http::ChallengeScheme(challenge)) {
    case http::AuthScheme::Basic:
      return CURLAUTH_BASIC;
    case http::AuthScheme::Digest:
      return CURLAUTH_DIGEST;
    case http::AuthScheme::Ntlm:
      return CURLAUTH_NTLM;
    case http::AuthScheme::Negotiate:
      return CURLAUTH_NEGOTIATE;
    case http::AuthScheme::None:
      break;
  }
  return CURLAUTH_NONE;
}

// Credentials entered at a prompt, kept for the rest of the run and sent with every
// later request.
struct StoredCredentials {
  std::optional<Credentials> credentials;
  unsigned long schemes = CURLAUTH_BASIC;
};

// The failure of a transfer that has no usable HTTP status: memory that ran out, the
// reply bound, the call's deadline (`cut_by`, when it set the transfer's time limit and its
// time is up), or the client's own error, which names the bound that ended the transfer
// otherwise (a stall, the exchange time).
[[noreturn]] void ThrowTransferFailure(const Connection& connection, CURLcode result,
                                       const std::string& place, std::size_t max_reply_bytes,
                                       const CallDeadline* cut_by) {
  std::string text = connection.ErrorText(result);
  if (result == CURLE_OPERATION_TIMEDOUT && cut_by != nullptr && cut_by->Reached())
    text = cut_by->Message();
  else if (connection.out_of_memory())
    text = "Not enough memory to take in the reply";
  else if (connection.too_large() || result == CURLE_FILESIZE_EXCEEDED)
    text = "Reply larger than " + SizeText(max_reply_bytes);
  else if (connection.head().too_large())
    text = "Reply header block larger than " + SizeText(http::kMaxHeaderBlockBytes);
  throw ESOAPHTTPException(text + place);
}

// A header name or value that would change the request's shape: a control character (a
// tab is allowed in a value), or a name that is empty or holds ':' or a space.
bool IsUnsafeHeader(const HttpHeader& header) {
  if (header.name.empty()) return true;
  for (char c : header.name)
    if (ascii::IsControl(c) || c == ':' || c == ' ') return true;
  for (char c : header.value)
    if (ascii::IsControl(c) && c != '\t') return true;
  return false;
}

void ApplyCredentials(CURL* handle, const StoredCredentials& server,
                      const StoredCredentials& proxy) {
  if (server.credentials) {
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, server.schemes);
    curl_easy_setopt(handle, CURLOPT_USERNAME, server.credentials->user_name.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, server.credentials->password.c_str());
  }
  if (proxy.credentials) {
    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, proxy.schemes);
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy.credentials->user_name.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy.credentials->password.c_str());
  }
}

}  // namespace

void CheckReplyStatus(long status, const std::string& reason, const std::string& url) {
  if (status >= 300 && status != 500)
    throw EHttpStatusError(
        Echoed(reason) + " (" + std::to_string(status) + ") - '" + EchoedUrl(url) + "'", status);
}

struct HttpClient::Impl {
  TransportSettings settings;
  std::unique_ptr<Connection> connection;  // the kept-alive connection; null when closed
  long connections_opened = 0;
  int body_pieces = 0;
  StoredCredentials server_credentials;
  StoredCredentials proxy_credentials;
  CallDeadline deadline;
  std::vector<std::string> post_lines;  // the last POST's lines, curl's suppressed ones added

  // A request as it goes out on the kept-alive connection.
  struct Outgoing {
    const char* method;                            // "POST", "GET", ...
    const char* request_url;                       // the URL as the client takes it
    const std::vector<std::string>& header_lines;  // every line, curl's suppressed ones included
    std::string_view body;                         // must outlive the transfers
    bool body_in_pieces;  // a body over kMaxSingleWrite is handed out piece by piece
  };

  // The one path by which a request reaches the wire, for the POSTs and the generic
  // requests alike: Prepare puts the request on the kept-alive connection (a new one
  // when none is open or the open one has unasked input), Transfer runs it and may run
  // again for the same request. The reply stays in the connection.
  void Prepare(Outgoing request);
  CURLcode Transfer(bool with_prompted_credentials, std::chrono::milliseconds limit);

  HttpPostReply Post(const HttpPost& post);
  HttpResponse Send(const HttpRequest& request, const std::string& request_url);
  // Asks for credentials on an authentication demand; false when the reply is no demand.
  bool AskCredentials(const HttpPost& post, long status, CURLcode result);
};

HttpClient::HttpClient(TransportSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
}
HttpClient::~HttpClient() = default;

long HttpClient::ConnectionsOpened() const { return impl_->connections_opened; }
int HttpClient::BodyPiecesWritten() const { return impl_->body_pieces; }
void HttpClient::BeginCall() { impl_->deadline.Begin(impl_->settings.call_timeout); }
void HttpClient::EndCall() { impl_->deadline.End(); }
void HttpClient::ShareCallOf(const HttpClient& other) { impl_->deadline = other.impl_->deadline; }
void HttpClient::Disconnect() { impl_->connection.reset(); }

HttpPostReply HttpClient::Post(const HttpPost& post) {
  try {
    return impl_->Post(post);
  } catch (...) {
    // After any failure the next request starts on a new connection.
    impl_->connection.reset();
    throw;
  }
}

bool HttpClient::Impl::AskCredentials(const HttpPost& post, long status, CURLcode result) {
  if (!post.ask_credentials) return false;
  if (result != CURLE_OK && connection->ProxyConnectStatus() == 407) status = 407;
  if (status != 401 && status != 407) return false;
  AuthDemand demand;
  demand.status = static_cast<int>(status);
  demand.url = post.url;
  unsigned long schemes = CURLAUTH_NONE;
  for (const auto& challenge : connection->head().challenges()) {
    schemes |= SchemeMask(challenge);
    if (demand.realm.empty()) demand.realm = http::ChallengeRealm(challenge);
  }
  const auto asked = CallDeadline::Clock::now();
  Credentials entered = post.ask_credentials(demand);
  deadline.Exclude(CallDeadline::Clock::now() - asked);  // the user's time is not the server's
  StoredCredentials& stored = status == 407 ? proxy_credentials : server_credentials;
  stored.credentials = std::move(entered);
  // Basic alone is sent at once; with other schemes offered the client picks the
  // strongest after one round; without a challenge Basic is the guess.
  stored.schemes = schemes == CURLAUTH_NONE ? CURLAUTH_BASIC : schemes;
  return true;
}

void HttpClient::Impl::Prepare(Outgoing request) {
  if (connection && connection->HasUnaskedInput()) connection.reset();
  if (!connection) connection = std::make_unique<Connection>(settings);
  CURL* h = connection->handle();

  connection->SetHeaderLines(request.header_lines);
  connection->SetUrl(request.request_url);
  const std::string_view method = request.method;
  const bool bodiless_get = method == "GET" && request.body.empty();
  const bool streamed = request.body_in_pieces && request.body.size() > kMaxSingleWrite;
  connection->SetStreamedBody(streamed ? request.body : std::string_view());
  if (bodiless_get) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // A streamed body is handed out by the read callback.
    const char* fields = streamed ? nullptr : request.body.empty() ? "" : request.body.data();
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, fields);
  }
  const bool custom = !bodiless_get && method != "POST";
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, custom ? request.method : nullptr);
}

CURLcode HttpClient::Impl::Transfer(bool with_prompted_credentials,
                                    std::chrono::milliseconds limit) {
  CURL* h = connection->handle();
  if (with_prompted_credentials) {
    ApplyCredentials(h, server_credentials, proxy_credentials);
  } else {
    // No credentials of a prompt travel with this request: it carries its own.
    curl_easy_setopt(h, CURLOPT_USERNAME, static_cast<const char*>(nullptr));
    curl_easy_setopt(h, CURLOPT_PASSWORD, static_cast<const char*>(nullptr));
    ApplyCredentials(h, StoredCredentials{}, proxy_credentials);
  }
  return connection->Perform(connections_opened, limit);
}

HttpPostReply HttpClient::Impl::Post(const HttpPost& post) {
  // A body up to the largest single write goes out with the headers; a longer one is
  // announced by its length and handed out in pieces. Only the former may be sent again
  // after an authentication demand. Curl's own Accept and Expect lines are suppressed
  // by naming them without a value (the lines are made again only when the caller's
  // change).
  const auto& lines = post.header_lines;
  if (post_lines.size() != lines.size() + 2 ||
      !std::equal(lines.begin(), lines.end(), post_lines.begin())) {
    post_lines = lines;
    post_lines.emplace_back("Accept:");
    post_lines.emplace_back("Expect:");
  }
  Prepare({"POST", post.request_url.c_str(), post_lines, post.body, true});
  const bool in_one_write = post.body.size() <= kMaxSingleWrite;

  for (;;) {
    const auto limit = deadline.TransferLimit(settings.exchange_timeout, post.place);
    const CURLcode result = Transfer(true, limit);
    body_pieces = in_one_write ? 1 : connection->pieces();
    if (connection->empty_piece()) throw ESOAPHTTPException("Invalid HTTP Request: Length is 0");
    const long status = connection->Status();
    if (in_one_write && AskCredentials(post, status, result)) continue;
    if (post.check_status) post.check_status(status, connection->head().reason());
    if (result != CURLE_OK)
      ThrowTransferFailure(*connection, result, post.place, settings.max_reply_bytes,
                           limit < settings.exchange_timeout ? &deadline : nullptr);
    break;
  }
  return {connection->Status(), connection->head().content_type(), std::move(connection->body())};
}

std::string HttpClient::Get(const std::string& url, const std::string& place) {
  const EndpointUrl endpoint = SplitEndpointUrl(url);
  // A connection of its own, closed when the fetch ends.
  Connection connection(impl_->settings);
  CURL* h = connection.handle();
  connection.SetHeaderLines({"Accept: */*"});
  curl_easy_setopt(h, CURLOPT_URL, endpoint.request_url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  const CallDeadline& deadline = impl_->deadline;
  const auto exchange_limit = impl_->settings.exchange_timeout;
  const auto limit = deadline.TransferLimit(exchange_limit, place);
  const CURLcode result = connection.Perform(impl_->connections_opened, limit);
  CheckReplyStatus(connection.Status(), connection.head().reason(), url);
  if (result != CURLE_OK)
    ThrowTransferFailure(connection, result, place, impl_->settings.max_reply_bytes,
                         limit < exchange_limit ? &deadline : nullptr);
  return std::move(connection.body());
}

HttpResponse HttpClient::Send(const HttpRequest& request) {
  // Checked before anything is sent; the message names no header value, which may be a
  // secret.
  for (const auto& header : request.headers)
    if (IsUnsafeHeader(header))
      throw ESOAPHTTPException("Request refused: a header line holds a control character");
  const bool plain_method =
      !request.method.empty() && std::all_of(request.method.begin(), request.method.end(),
                                             [](char c) { return c >= 'A' && c <= 'Z'; });
  if (!plain_method) throw ESOAPHTTPException("Request refused: invalid HTTP method");
  const EndpointUrl endpoint = SplitEndpointUrl(request.url);
  try {
    return impl_->Send(request, endpoint.request_url);
  } catch (...) {
    impl_->connection.reset();
    throw;
  }
}

HttpResponse HttpClient::Impl::Send(const HttpRequest& request, const std::string& request_url) {
  std::vector<std::string> lines;
  lines.reserve(request.headers.size() + 1);
  for (const auto& header : request.headers) lines.push_back(header.name + ": " + header.value);
  lines.emplace_back("Expect:");
  Prepare({request.method.c_str(), request_url.c_str(), lines, request.body, false});
  const std::string place = " - URL:" + EchoedUrl(request.url);
  const auto limit = deadline.TransferLimit(settings.exchange_timeout, place);
  const CURLcode result = Transfer(false, limit);
  if (result != CURLE_OK)
    ThrowTransferFailure(*connection, result, place, settings.max_reply_bytes,
                         limit < settings.exchange_timeout ? &deadline : nullptr);
  HttpResponse response;
  response.status = connection->Status();
  response.reason = connection->head().reason();
  response.headers = connection->head().TakeHeaders();
  response.body = std::move(connection->body());
  return response;
}

const std::string* HttpResponse::Header(std::string_view name) const {
  for (const auto& header : headers)
    if (ascii::EqualsIgnoreCase(header.name, name)) return &header.value;
  return nullptr;
}

}  // namespace consulta
