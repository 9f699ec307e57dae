// The REST API's token: asked for by Basic auth with the postcard, kept for the life of
// the client and renewed only near its expiry or after a call was refused with 401.
// One token request at a time, however many threads ask.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "consulta/rest_service.h"
#include "http/http_request.h"

namespace consulta::rest {

// The wait a 429 reply asks for: its Retry-After in seconds, at most kMaxRetryAfter;
// kDefaultRetryAfter when it names no number of seconds.
std::chrono::seconds RetryDelay(const std::string* retry_after);

// The URL of `target` ("/token/...") on the settings' base URL, whose trailing slashes
// are dropped.
std::string ApiUrl(const RestSettings& settings, std::string_view target);

// "Basic " + base64("user:access code").
std::string BasicAuthorization(const std::string& user, const std::string& access_code);

class TokenClient {
 public:
  using Send = std::function<HttpResponse(const HttpRequest&)>;

  TokenClient(const RestSettings& settings, Send send);

  // A token valid for more than the renewal margin, asked for when there is none.
  std::string Current();
  // A new token after `rejected` was refused; when another caller has already replaced
  // it, that newer token.
  std::string Renew(const std::string& rejected);

  long Requests() const;

 private:
  std::string Request();  // with the mutex held

  const RestSettings& settings_;
  Send send_;
  mutable std::mutex mutex_;
  std::string token_;
  std::chrono::system_clock::time_point expires_{};
  long requests_ = 0;
};

}  // namespace consulta::rest
