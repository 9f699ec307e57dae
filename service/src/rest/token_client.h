// The REST API's token: asked for by Basic auth with the postcard, kept for the life of
// the client and renewed only near its expiry or after a call was refused with 401.
// One token request at a time, however many threads ask: the others wait for it and take
// what it gave. The lock is never held while a request is sent or the token is kept.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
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

// What a refused login's message says beyond the refusal: the server's words, the HTTP
// status and the advice ("Credenciais invalidas (HTTP 401); advice").
std::string LoginRefusalReason(std::string_view words, long status, std::string_view advice);
// The one message of a refused login: what to check, then the reason.
std::string LoginRefusalMessage(const RestSettings& settings, std::string_view reason);

class TokenClient {
 public:
  // Sends a token request: the caller's own client, so that the request counts in the
  // caller's call deadline.
  using Send = std::function<HttpResponse(const HttpRequest&)>;

  // The time that spaces token requests (tests pass their own).
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Starts from the token the settings' keeping holds, when it reads back whole.
  explicit TokenClient(const RestSettings& settings, Clock clock = std::chrono::steady_clock::now);

  // A token valid for more than the renewal margin, asked for through `send` when there
  // is none. The margin is kReusedTokenMargin once the token API has handed out the
  // token held again. A token that arrived inside the margin is used until
  // kTokenRequestSpacing after it was asked for.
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
  // The reply to use, asking for a token when `renew` or the one held will not do. A
  // request in flight is waited for and its outcome taken, whatever it is: one token
  // request at a time for all callers, and none while a refusal is recent.
  TokenReply Obtain(const std::string* rejected, const Send& send);
  bool Usable(std::chrono::system_clock::time_point now) const;  // with the mutex held
  // One token request, with one wait and retry after a 429; no lock held.
  TokenReply Ask(const Send& send);

  const RestSettings& settings_;
  const Clock clock_;
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  TokenReply reply_;
  bool reused_ = false;     // the last request gave back the token already held
  bool in_flight_ = false;  // a caller is asking for a token
  long attempts_ = 0;       // token requests answered or failed
  // The last request's failure, and whether it was a refusal that answers every caller
  // until kTokenRequestSpacing after `asked_at_`.
  std::exception_ptr failure_;
  bool refused_ = false;
  std::optional<std::chrono::steady_clock::time_point> asked_at_;
  std::atomic<long> requests_ = 0;
};

}  // namespace consulta::rest
