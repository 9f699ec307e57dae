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
#include "rest/rest_reply_reader.h"

namespace consulta::rest {

// The wait a 429 reply asks for: its Retry-After in seconds, or until the date it names
// (from `now`, the reply's time), at most kMaxRetryAfter; kDefaultRetryAfter when it is
// absent, empty or neither.
std::chrono::seconds RetryDelay(const std::string* retry_after,
                                std::chrono::system_clock::time_point now);
// The wait of a reply: RetryDelay from the time its Date header names, else from now.
std::chrono::seconds RetryDelay(const HttpResponse& response);

// The URL of `target` ("/token/...") on the settings' base URL, whose trailing slashes
// are dropped.
std::string ApiUrl(const RestSettings& settings, std::string_view target);

// "Basic " + base64("user:access code").
std::string BasicAuthorization(const std::string& user, const std::string& access_code);

// "consulta-prazo-rest/<version>": the User-Agent of every REST request.
std::string RestUserAgent();

// A sentence that tells which environment to choose when the token's environment
// (ambiente) is not the one of the base URL, or the server's words say the token is not
// valid for this environment (GTW-008); in homologation, that the user is the company's
// CNPJ. Empty when there is nothing to say.
std::string EnvironmentAdvice(const RestSettings& settings, std::string_view token_environment,
                              std::string_view server_words, bool login_refused);

class TokenClient {
 public:
  // Sends a token request: the caller's own client, so that the request counts in the
  // caller's call deadline.
  using Send = std::function<HttpResponse(const HttpRequest&)>;

  // Starts from the token the settings' keeping holds, when it reads back whole.
  explicit TokenClient(const RestSettings& settings);

  // A token valid for more than the renewal margin, asked for through `send` when there
  // is none. The margin is kReusedTokenMargin once the token API has handed out the
  // token held again.
  std::string Current(const Send& send);
  // The reply that gave the current token (the account: contract, DR, CNPJ, environment).
  TokenReply CurrentReply(const Send& send);
  // A new token after `rejected` was refused; when another caller has already replaced
  // it, that newer token.
  std::string Renew(const std::string& rejected, const Send& send);

  // The reply of the token held, without asking for one (empty when there is none).
  TokenReply Held() const;

  long Requests() const;

 private:
  void Request(const Send& send);        // with the mutex held
  void EnsureCurrent(const Send& send);  // with the mutex held
  void Keep();  // the token held into the settings' keeping, with the mutex held

  const RestSettings& settings_;
  mutable std::mutex mutex_;
  TokenReply reply_;
  bool reused_ = false;  // the last request gave back the token already held
  long requests_ = 0;
};

}  // namespace consulta::rest
