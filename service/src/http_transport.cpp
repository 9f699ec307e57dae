// The HTTP exchange on libcurl: the POST of each operation call over one kept-alive
// connection, and the GET of the service description on a connection of its own.
#include "consulta/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "consulta/errors.h"
#include "endpoint_url.h"

namespace consulta {
namespace {

constexpr long kMiB = 1024 * 1024;

void EnsureCurlInitialized() {
  // A function-local static is initialised once, even when threads race for it.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK)
    throw ESOAPHTTPException(std::string("HTTP client unavailable: ") + curl_easy_strerror(result));
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return AsciiLower(c); });
  return lower;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AsciiLower(text.substr(0, prefix.size())) == prefix;
}

std::string_view TrimLine(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

std::string ActionText(const std::string& action) { return action.empty() ? "\"\"" : action; }

// The action goes into a header line as it is; a control character (a line break above
// all) would end that line and let the description write headers or requests of its own.
void CheckAction(const std::string& action) {
  bool has_control = false;
  std::string shown;  // the action with each control character written as \xHH
  for (const char c : action) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    has_control = true;
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  if (has_control)
    throw ESOAPHTTPException(
        "SOAPAction holds a control character, nothing was sent - SOAPAction:" + shown);
}

// The longest reason phrase read from a status line.
constexpr std::size_t kMaxReasonBytes = 4096;

// "64 MiB", "512 KiB" or "1000 bytes".
std::string SizeText(std::size_t bytes) {
  if (bytes >= static_cast<std::size_t>(kMiB) && bytes % kMiB == 0)
    return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// The authentication schemes a challenge header offers, as libcurl's mask.
unsigned long SchemeMask(std::string_view challenge) {
  const std::string lower = AsciiLower(TrimLine(challenge));
  const std::string scheme = lower.substr(0, lower.find_first_of(" ,"));
  if (scheme == "basic") return CURLAUTH_BASIC;
  if (scheme == "digest") return CURLAUTH_DIGEST;
  if (scheme == "ntlm") return CURLAUTH_NTLM;
  if (scheme == "negotiate") return CURLAUTH_NEGOTIATE;
  return CURLAUTH_NONE;
}

std::string RealmOf(std::string_view challenge) {
  const std::string lower = AsciiLower(challenge);
  const std::size_t at = lower.find("realm=\"");
  if (at == std::string::npos) return {};
  const std::size_t start = at + 7;
  const std::size_t end = challenge.find('"', start);
  return std::string(challenge.substr(start, end == std::string_view::npos ? end : end - start));
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

HeaderList MakeHeaders(std::initializer_list<std::string> lines) {
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) {
      curl_slist_free_all(list);
      throw ESOAPHTTPException("Out of memory");
    }
    list = grown;
  }
  return HeaderList(list);
}

// Credentials entered at a prompt, kept for the rest of the run and sent with every
// later request.
struct StoredCredentials {
  std::optional<Credentials> credentials;
  unsigned long schemes = CURLAUTH_BASIC;
};

// One easy handle (and so one connection cache) with the state its callbacks fill.
// Neither copied nor moved, so the addresses given to libcurl stay valid.
class Connection {
 public:
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  explicit Connection(const TransportSettings& settings)
      : max_reply_bytes_(settings.max_reply_bytes) {
    EnsureCurlInitialized();
    handle_.reset(curl_easy_init());
    if (!handle_) throw ESOAPHTTPException("HTTP client unavailable: cannot create a handle");
    CURL* h = handle_.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, settings.Agent.c_str());
    // No proxy is set here, so the proxy environment variables apply; TLS peer and host
    // verification stay at their defaults (on, against the system's CA store).
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, settings.connect_timeout.count())));
    // A transfer that moves less than one byte per second for the stall time fails.
    const long long stall_seconds = (settings.stall_timeout.count() + 999) / 1000;
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<long long>(1, stall_seconds)));
    // A server that sends just fast enough never stalls; the whole exchange is bounded.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, settings.exchange_timeout.count())));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_reply_bytes_));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Connection::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Connection::OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &Connection::OnRead);
    curl_easy_setopt(h, CURLOPT_READDATA, this);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &Connection::OnSeek);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, this);
  }

  CURL* handle() const { return handle_.get(); }

  // Whether the kept-alive connection has bytes (or its end) waiting that no request
  // asked for: a server that sent more than the reply it announced. Such a connection
  // must not carry the next request, whose reply would begin with those bytes.
  bool HasUnaskedInput() {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(handle_.get(), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD)
      return false;
    if (!waiter_) waiter_.reset(curl_multi_init());  // made once: it opens descriptors
    if (!waiter_) return true;
    curl_waitfd waited{socket, CURL_WAIT_POLLIN, 0};
    int ready = 0;
    if (curl_multi_wait(waiter_.get(), &waited, 1, 0, &ready) != CURLM_OK) return true;
    return ready > 0 && (waited.revents & CURL_WAIT_POLLIN) != 0;
  }

  // The request's header lines, held as long as the handle may use them.
  void SetHeaders(HeaderList headers) {
    headers_ = std::move(headers);
    headers_action_.reset();
    curl_easy_setopt(handle_.get(), CURLOPT_HTTPHEADER, headers_.get());
  }

  // The header lines of a POST with that SOAP action; made again only when the action
  // differs from the previous POST's. Curl's own Accept and Expect lines are suppressed
  // by naming them without a value.
  void SetPostHeaders(const std::string& action) {
    if (headers_action_ == action) return;
    SetHeaders(MakeHeaders(
        {"SOAPAction: \"" + action + "\"", "Content-Type: text/xml", "Accept:", "Expect:"}));
    headers_action_ = action;
  }

  // The body handed out by the read callback; empty view for a body given at once.
  void SetStreamedBody(std::string_view body) { streamed_body_ = body; }

  // Runs one transfer and adds the connections it opened to `connections_opened`.
  CURLcode Perform(long& connections_opened) {
    error_[0] = '\0';
    reason_.clear();
    content_type_.reset();
    challenges_.clear();
    header_block_ended_ = false;
    body_.clear();
    too_large_ = false;
    empty_piece_ = false;
    sent_ = 0;
    pieces_ = 0;
    CURLcode result = curl_easy_perform(handle_.get());
    if (result == CURLE_OK && !header_block_ended_) {
      // The client takes a connection closed inside the header block for the end of a
      // reply without body; it is a reply cut short.
      std::snprintf(error_, sizeof error_,
                    "Connection closed before the end of the reply's header block");
      result = CURLE_PARTIAL_FILE;
    }
    long opened = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_NUM_CONNECTS, &opened);
    connections_opened += opened;
    return result;
  }

  long Status() const {
    long status = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  long ProxyConnectStatus() const {
    long status = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_HTTP_CONNECTCODE, &status);
    return status;
  }

  // The client's text for a failed transfer, without trailing line ends.
  std::string ErrorText(CURLcode result) const {
    std::string text = error_[0] != '\0' ? std::string(error_) : curl_easy_strerror(result);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
  }

  const std::string& reason() const { return reason_; }
  const std::string& content_type() const { return content_type_ ? *content_type_ : kNone; }
  const std::vector<std::string>& challenges() const { return challenges_; }
  std::string& body() { return body_; }
  bool too_large() const { return too_large_; }
  bool empty_piece() const { return empty_piece_; }
  int pieces() const { return pieces_; }

 private:
  static inline const std::string kNone;

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& self = *static_cast<Connection*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.substr(0, 5) == "HTTP/") {
      // A new response begins (an interim reply, a proxy's answer or an answer that the
      // client resends to): forget what the previous one said.
      self.content_type_.reset();
      self.challenges_.clear();
      self.header_block_ended_ = false;
      const std::size_t code = line.find(' ');
      const std::size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
      self.reason_ = text == std::string_view::npos
                         ? std::string()
                         : std::string(TrimLine(line.substr(text + 1)).substr(0, kMaxReasonBytes));
    } else if (line == "\r\n" || line == "\n") {
      self.header_block_ended_ = true;
    } else if (StartsWithNoCase(line, "content-type:")) {
      if (!self.content_type_) self.content_type_ = std::string(TrimLine(line.substr(13)));
    } else if (StartsWithNoCase(line, "www-authenticate:")) {
      self.challenges_.emplace_back(TrimLine(line.substr(17)));
    } else if (StartsWithNoCase(line, "proxy-authenticate:")) {
      self.challenges_.emplace_back(TrimLine(line.substr(19)));
    }
    return length;
  }

  static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto& self = *static_cast<Connection*>(user);
    const std::size_t length = size * count;
    if (length > self.max_reply_bytes_ - self.body_.size()) {
      self.too_large_ = true;
      return CURL_WRITEFUNC_ERROR;
    }
    self.body_.append(data, length);
    return length;
  }

  static size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    auto& self = *static_cast<Connection*>(user);
    const std::size_t piece =
        std::min({size * count, kMaxSingleWrite, self.streamed_body_.size() - self.sent_});
    if (piece == 0) {
      self.empty_piece_ = true;
      return CURL_READFUNC_ABORT;
    }
    std::memcpy(buffer, self.streamed_body_.data() + self.sent_, piece);
    self.sent_ += piece;
    ++self.pieces_;
    return piece;
  }

  // The client rewinds the body when it sends the request again (authentication).
  static int OnSeek(void* user, curl_off_t offset, int origin) {
    auto& self = *static_cast<Connection*>(user);
    if (origin != SEEK_SET || offset < 0 ||
        static_cast<std::size_t>(offset) > self.streamed_body_.size())
      return CURL_SEEKFUNC_CANTSEEK;
    self.sent_ = static_cast<std::size_t>(offset);
    self.pieces_ = 0;
    return CURL_SEEKFUNC_OK;
  }

  HeaderList headers_;                           // declared before the handle: freed after it
  std::optional<std::string> headers_action_;    // the action of headers_ made for a POST
  std::unique_ptr<CURLM, MultiDeleter> waiter_;  // an empty multi handle, to poll the socket
  std::unique_ptr<CURL, EasyDeleter> handle_;
  char error_[CURL_ERROR_SIZE] = {};
  std::size_t max_reply_bytes_;
  std::string reason_;
  std::optional<std::string> content_type_;
  std::vector<std::string> challenges_;
  bool header_block_ended_ = false;
  std::string body_;
  bool too_large_ = false;
  std::string_view streamed_body_;
  std::size_t sent_ = 0;
  int pieces_ = 0;
  bool empty_piece_ = false;
};

bool IsRejectedContentType(const std::string& content_type) {
  const std::string lower = AsciiLower(content_type);
  return lower == "text/plain" || lower == "text/html";
}

// The failure of a transfer that has no usable HTTP status: the reply bound, or the
// client's own error.
[[noreturn]] void ThrowTransferFailure(const Connection& connection, CURLcode result,
                                       const std::string& url, const std::string& action,
                                       std::size_t max_reply_bytes) {
  if (connection.too_large() || result == CURLE_FILESIZE_EXCEEDED)
    throw ESOAPHTTPException("Reply larger than " + SizeText(max_reply_bytes) + " - URL:" + url +
                             " - SOAPAction:" + ActionText(action));
  throw ESOAPHTTPException(connection.ErrorText(result) + " - URL:" + url +
                           " - SOAPAction:" + ActionText(action));
}

[[noreturn]] void ThrowStatusFailure(const Connection& connection, long status,
                                     const std::string& url) {
  throw ESOAPHTTPException(connection.reason() + " (" + std::to_string(status) + ") - '" + url +
                           "'");
}

bool IsStatusFailure(long status) { return status >= 300 && status != 500; }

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

std::string MultipartBoundary(std::string_view content_type) {
  if (!StartsWithNoCase(content_type, "multipart/related")) return {};
  const std::size_t at = content_type.find("boundary=");
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + 9;
  const std::size_t end = content_type.find(';', start);
  std::string_view boundary =
      content_type.substr(start, end == std::string_view::npos ? end : end - start);
  // A quoted value (boundary="abc") is the text inside its quotes.
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  return std::string(boundary);
}

struct HttpTransport::Impl {
  TransportSettings settings;
  std::optional<EndpointUrl> endpoint;
  std::string url;
  std::string action;
  CredentialsPrompt* prompt = nullptr;
  std::unique_ptr<Connection> connection;  // the kept-alive connection; null when closed
  long connections_opened = 0;
  int body_pieces = 0;
  StoredCredentials server_credentials;
  StoredCredentials proxy_credentials;

  HttpReply Exchange(std::string_view request_body);
  // Asks the prompt for an authentication demand; false when the reply is no demand.
  bool AskCredentials(const Connection& connection, long status, CURLcode result);
};

HttpTransport::HttpTransport(TransportSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
}
HttpTransport::~HttpTransport() = default;

void HttpTransport::SetURL(const std::string& url) {
  // Every call sets the endpoint; it is split only when it changes.
  if (impl_->endpoint && url == impl_->url) return;
  impl_->url = url;
  impl_->endpoint.reset();
  impl_->endpoint = SplitEndpointUrl(url);
}

const std::string& HttpTransport::URL() const { return impl_->url; }
void HttpTransport::SetSOAPAction(const std::string& action) { impl_->action = action; }
void HttpTransport::SetCredentialsPrompt(CredentialsPrompt* prompt) { impl_->prompt = prompt; }
long HttpTransport::ConnectionsOpened() const { return impl_->connections_opened; }
int HttpTransport::BodyPiecesWritten() const { return impl_->body_pieces; }

HttpReply HttpTransport::Execute(std::string_view request_body) {
  if (!impl_->endpoint) impl_->endpoint = SplitEndpointUrl(impl_->url);
  CheckAction(impl_->action);
  try {
    return impl_->Exchange(request_body);
  } catch (...) {
    // After any failure the next call starts on a new connection.
    impl_->connection.reset();
    throw;
  }
}

bool HttpTransport::Impl::AskCredentials(const Connection& connection, long status,
                                         CURLcode result) {
  if (result != CURLE_OK && connection.ProxyConnectStatus() == 407) status = 407;
  if (status != 401 && status != 407) return false;
  AuthDemand demand;
  demand.status = static_cast<int>(status);
  demand.url = url;
  unsigned long schemes = CURLAUTH_NONE;
  for (const auto& challenge : connection.challenges()) {
    schemes |= SchemeMask(challenge);
    if (demand.realm.empty()) demand.realm = RealmOf(challenge);
  }
  std::optional<Credentials> entered = prompt ? prompt->Ask(demand) : std::nullopt;
  if (!entered) throw EAbort();
  StoredCredentials& stored = status == 407 ? proxy_credentials : server_credentials;
  stored.credentials = std::move(entered);
  // Basic alone is sent at once; with other schemes offered the client picks the
  // strongest after one round; without a challenge Basic is the guess.
  stored.schemes = schemes == CURLAUTH_NONE ? CURLAUTH_BASIC : schemes;
  return true;
}

HttpReply HttpTransport::Impl::Exchange(std::string_view request_body) {
  if (connection && connection->HasUnaskedInput()) connection.reset();
  if (!connection) connection = std::make_unique<Connection>(settings);
  CURL* h = connection->handle();

  connection->SetPostHeaders(action);
  curl_easy_setopt(h, CURLOPT_URL, endpoint->request_url.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body.size()));
  // A body up to the largest single write goes out with the headers; a longer one is
  // announced by its length and handed out in pieces. Only the former may be sent again
  // after an authentication demand.
  const bool in_one_write = request_body.size() <= kMaxSingleWrite;
  if (in_one_write) {
    connection->SetStreamedBody({});
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request_body.empty() ? "" : request_body.data());
  } else {
    connection->SetStreamedBody(request_body);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
  }

  for (;;) {
    ApplyCredentials(h, server_credentials, proxy_credentials);
    const CURLcode result = connection->Perform(connections_opened);
    body_pieces = in_one_write ? 1 : connection->pieces();
    if (connection->empty_piece()) throw ESOAPHTTPException("Invalid HTTP Request: Length is 0");
    const long status = connection->Status();
    if (in_one_write && AskCredentials(*connection, status, result)) continue;
    if (IsStatusFailure(status)) ThrowStatusFailure(*connection, status, url);
    if (result != CURLE_OK)
      ThrowTransferFailure(*connection, result, url, action, settings.max_reply_bytes);
    break;
  }

  HttpReply reply;
  reply.status = connection->Status();
  reply.content_type = connection->content_type();
  reply.boundary = MultipartBoundary(reply.content_type);
  reply.body = std::move(connection->body());
  if (IsRejectedContentType(reply.content_type))
    throw ESOAPHTTPException("Received content of invalid Content-Type setting: " +
                             reply.content_type + " - SOAP expects \"text/xml\"");
  return reply;
}

std::string HttpTransport::Get(const std::string& url) {
  const EndpointUrl endpoint = SplitEndpointUrl(url);
  // A connection of its own, closed when the fetch ends.
  Connection connection(impl_->settings);
  CURL* h = connection.handle();
  connection.SetHeaders(MakeHeaders({"Accept: */*"}));
  curl_easy_setopt(h, CURLOPT_URL, endpoint.request_url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  const CURLcode result = connection.Perform(impl_->connections_opened);
  const long status = connection.Status();
  if (IsStatusFailure(status)) ThrowStatusFailure(connection, status, url);
  if (result != CURLE_OK)
    ThrowTransferFailure(connection, result, url, std::string(), impl_->settings.max_reply_bytes);
  return std::move(connection.body());
}

}  // namespace consulta
