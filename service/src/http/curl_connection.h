// One libcurl easy handle of the HTTP transport, with the state its callbacks fill:
// the reply's status line, the header fields the transport reads, the body within its
// bound, and a request body handed out in pieces. Private to the transport (libcurl
// types).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "consulta/transport_settings.h"
#include "http/http_request.h"
#include "http/reply_head.h"

namespace consulta::http {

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

// The header lines as the client's list; throws ESOAPHTTPException when out of memory.
HeaderList MakeHeaders(const std::vector<std::string>& lines);

// One easy handle (and so one connection cache) with the state its callbacks fill.
// Neither copied nor moved, so the addresses given to libcurl stay valid.
class Connection {
 public:
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  explicit Connection(const TransportSettings& settings);

  CURL* handle() const { return handle_.get(); }

  // Whether the kept-alive connection has bytes (or its end) waiting that no request
  // asked for: a server that sent more than the reply it announced. Such a connection
  // must not carry the next request, whose reply would begin with those bytes.
  bool HasUnaskedInput();

  // The request's header lines, held as long as the handle may use them; the client's
  // list is made again only when the lines differ from the previous request's.
  void SetHeaderLines(const std::vector<std::string>& lines);

  // The URL of the next request; the client is given it only when it changes.
  void SetUrl(const char* url);

  // The body handed out by the read callback; empty view for a body given at once.
  void SetStreamedBody(std::string_view body) { streamed_body_ = body; }

  // Runs one transfer of at most `timeout` (a server that sends just fast enough never
  // stalls; the whole transfer is bounded) and adds the connections it opened to
  // `connections_opened`. Throws EAbort, before or during the transfer, once the
  // settings' cancellation is set.
  CURLcode Perform(long& connections_opened, std::chrono::milliseconds timeout);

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
  std::string ErrorText(CURLcode result) const;

  const ReplyHead& head() const { return head_; }
  ReplyHead& head() { return head_; }
  std::string& body() { return body_; }
  bool too_large() const { return too_large_; }
  // Whether memory ran out while the reply was taken in (the transfer was failed).
  bool out_of_memory() const { return out_of_memory_; }
  bool empty_piece() const { return empty_piece_; }
  int pieces() const { return pieces_; }

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static size_t OnWrite(char* data, size_t size, size_t count, void* user);
  static size_t OnRead(char* buffer, size_t size, size_t count, void* user);

  // The client rewinds the body when it sends the request again (authentication).
  static int OnSeek(void* user, curl_off_t offset, int origin);
  // Called by the client now and then during a transfer, also while nothing moves.
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  bool Cancelled() const { return cancellation_ && cancellation_->Cancelled(); }

  HeaderList headers_;                           // declared before the handle: freed after it
  std::vector<std::string> header_lines_;        // the lines headers_ was made of
  std::string url_;                              // the URL the handle was given
  std::unique_ptr<CURLM, MultiDeleter> waiter_;  // an empty multi handle, to poll the socket
  std::unique_ptr<CURL, EasyDeleter> handle_;
  char error_[CURL_ERROR_SIZE] = {};
  std::size_t max_reply_bytes_;
  std::shared_ptr<const CallCancellation> cancellation_;
  ReplyHead head_;
  std::string body_;
  bool too_large_ = false;
  bool out_of_memory_ = false;
  std::string_view streamed_body_;
  std::size_t sent_ = 0;
  int pieces_ = 0;
  bool empty_piece_ = false;
};

}  // namespace consulta::http
