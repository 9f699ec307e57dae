#include "http/curl_connection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "consulta/errors.h"

namespace consulta::http {
namespace {

void EnsureCurlInitialized() {
  // A function-local static is initialised once, even when threads race for it.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK)
    throw ESOAPHTTPException(std::string("HTTP client unavailable: ") + curl_easy_strerror(result));
}

}  // namespace

HeaderList MakeHeaders(const std::vector<std::string>& lines) {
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

void Connection::SetHeaderLines(const std::vector<std::string>& lines) {
  if (headers_ && lines == header_lines_) return;
  headers_ = MakeHeaders(lines);
  header_lines_ = lines;
  curl_easy_setopt(handle_.get(), CURLOPT_HTTPHEADER, headers_.get());
}

void Connection::SetUrl(const char* url) {
  if (!url_.empty() && url_ == url) return;
  url_ = url;
  curl_easy_setopt(handle_.get(), CURLOPT_URL, url_.c_str());
}

Connection::Connection(const TransportSettings& settings)
    : max_reply_bytes_(settings.max_reply_bytes), cancellation_(settings.cancellation) {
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
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_reply_bytes_));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Connection::OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Connection::OnWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &Connection::OnRead);
  curl_easy_setopt(h, CURLOPT_READDATA, this);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &Connection::OnSeek);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, this);
  if (cancellation_) {
    // The client calls it at least about once a second, even while the server is silent.
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Connection::OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
}

bool Connection::HasUnaskedInput() {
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

CURLcode Connection::Perform(long& connections_opened, std::chrono::milliseconds timeout) {
  if (Cancelled()) throw EAbort();
  curl_easy_setopt(handle_.get(), CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::max<long long>(1, timeout.count())));
  error_[0] = '\0';
  head_.Clear();
  body_.clear();
  too_large_ = false;
  out_of_memory_ = false;
  empty_piece_ = false;
  sent_ = 0;
  pieces_ = 0;
  CURLcode result = curl_easy_perform(handle_.get());
  if (result == CURLE_ABORTED_BY_CALLBACK && Cancelled()) throw EAbort();
  if (result == CURLE_OK && !head_.ended()) {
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

std::string Connection::ErrorText(CURLcode result) const {
  std::string text = error_[0] != '\0' ? std::string(error_) : curl_easy_strerror(result);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

size_t Connection::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& self = *static_cast<Connection*>(user);
  const std::size_t length = size * count;
  try {
    return self.head_.AddLine(std::string_view(data, length)) ? length : 0;  // 0 fails it
  } catch (const std::bad_alloc&) {
    // No exception may cross the client's C code: the transfer fails instead.
    self.out_of_memory_ = true;
    return 0;
  }
}

size_t Connection::OnWrite(char* data, size_t size, size_t count, void* user) {
  auto& self = *static_cast<Connection*>(user);
  const std::size_t length = size * count;
  if (length > self.max_reply_bytes_ - self.body_.size()) {
    self.too_large_ = true;
    return CURL_WRITEFUNC_ERROR;
  }
  try {
    self.body_.append(data, length);
  } catch (const std::bad_alloc&) {
    self.out_of_memory_ = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

size_t Connection::OnRead(char* buffer, size_t size, size_t count, void* user) {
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

int Connection::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Connection*>(user)->Cancelled() ? 1 : 0;  // non-zero ends the transfer
}

int Connection::OnSeek(void* user, curl_off_t offset, int origin) {
  auto& self = *static_cast<Connection*>(user);
  if (origin != SEEK_SET || offset < 0 ||
      static_cast<std::size_t>(offset) > self.streamed_body_.size())
    return CURL_SEEKFUNC_CANTSEEK;
  self.sent_ = static_cast<std::size_t>(offset);
  self.pieces_ = 0;
  return CURL_SEEKFUNC_OK;
}

}  // namespace consulta::http
