// The token request and the token's life.
#include "rest/token_client.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <thread>

#include "consulta/errors.h"
#include "consulta/installation_settings.h"
#include "http/reply_head.h"
#include "rest/rest_choices.h"
#include "rest/rest_mapping.h"
#include "rest/rest_reply_reader.h"

namespace consulta::rest {
namespace {

// The token path, joined to the base URL by ApiUrl when Ask builds its request.
constexpr std::string_view kTokenTarget = "/token/v1/autentica/cartaopostagem";

// Standard base64 with '=' padding: each group of three bytes gives four characters, so 5 bytes
// give 8 characters, the last being one '='.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes in this group, 1 to 3; only the last group can be short.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    // Packs the group into 24 bits, first byte highest; bytes past the end stay zero, so a short
    // group's missing characters come from zero bits or become '='.
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (n > 1) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (n > 2) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += n > 1 ? kAlphabet[(value >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[value & 63] : '=';
  }
  return out;
}

// The kept text of a token: the token, its expiry in seconds since the epoch and the
// account it names (non-secret, but needed when the contract comes from the token).
std::string KeptText(const TokenReply& reply) {
  // The expiry is written as whole seconds (duration_cast drops any fraction) because ReadKeptText
  // accepts only an integer there.
  return nlohmann::json{
      {"token", reply.token},
      {"expires",
       std::chrono::duration_cast<std::chrono::seconds>(reply.expires.time_since_epoch()).count()},
      {"environment", reply.environment},
      {"cnpj", reply.cnpj},
      {"postcard", reply.postcard},
      {"contract", reply.contract},
      {"dr", reply.dr}}
      .dump();
}

// The token of a kept text; nullopt when the text is not one KeptText wrote.
std::optional<TokenReply> ReadKeptText(const std::string& text) {
  // Parsing without exceptions: malformed text gives a discarded value that is not an object, so
  // it is refused below rather than thrown.
  const nlohmann::json kept = nlohmann::json::parse(text, nullptr, false);
  if (!kept.is_object()) return std::nullopt;
  TokenReply reply;
  // Copies a string field; false when it is missing or not a string, which refuses the whole text.
  const auto text_of = [&kept](const char* name, std::string& into) {
    const auto it = kept.find(name);
    if (it == kept.end() || !it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  const auto expires = kept.find("expires");
  if (expires == kept.end() || !expires->is_number_integer()) return std::nullopt;
  reply.expires =
      std::chrono::system_clock::time_point(std::chrono::seconds(expires->get<std::int64_t>()));
  // Every field must be present as a string, and the token non-empty: an empty token is how the
  // client marks "none held", so keeping one would be pointless.
  if (!text_of("token", reply.token) || reply.token.empty() ||
      !text_of("environment", reply.environment) || !text_of("cnpj", reply.cnpj) ||
      !text_of("postcard", reply.postcard) || !text_of("contract", reply.contract) ||
      !text_of("dr", reply.dr))
    return std::nullopt;
  return reply;
}

}  // namespace

// Only the base's slashes are trimmed: a base ending in "//" and a target starting with "/" still
// join with a single slash.
std::string ApiUrl(const RestSettings& settings, std::string_view target) {
  std::string_view base = settings.base_url;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(target);
}

std::chrono::seconds RetryDelay(const std::string* retry_after,
                                std::chrono::system_clock::time_point now) {
  // No header, or an empty one, gives the default wait.
  if (!retry_after || retry_after->empty()) return kDefaultRetryAfter;
  const std::string& text = *retry_after;
  // The HTTP-date form is tried first; a date at or before `now` means no wait.
  if (const auto until = http::ReadHttpDate(text)) {
    if (*until <= now) return std::chrono::seconds(0);
    // The gap counted in unsigned ticks: the two times may lie centuries apart, further
    // than the clock's signed ticks reach.
    using Ticks = std::chrono::system_clock::duration;
    // Since `until` is after `now`, the unsigned difference is the true positive gap even when the
    // signed subtraction would overflow.
    const std::uint64_t gap = std::uint64_t(until->time_since_epoch().count()) -
                              std::uint64_t(now.time_since_epoch().count());
    if (gap >= std::uint64_t(std::chrono::duration_cast<Ticks>(kMaxRetryAfter).count()))
      return kMaxRetryAfter;
    // Whole seconds rounded up, so that the date has passed when the wait ends.
    return std::chrono::ceil<std::chrono::seconds>(Ticks(Ticks::rep(gap)));
  }
  // The delta-seconds form: the whole text must be a decimal integer.
  long long seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // All digits but too large for long long still asks for a long wait, so it gets the cap rather
  // than the default.
  if (ec == std::errc::result_out_of_range && end == text.data() + text.size())
    return kMaxRetryAfter;
  // Trailing text ("5s"), no digits, or a negative count (from_chars accepts a leading '-') fall
  // back to the default.
  if (ec != std::errc() || end != text.data() + text.size() || seconds < 0)
    return kDefaultRetryAfter;
  // "90" gives 90 seconds unless that exceeds kMaxRetryAfter.
  return std::min(std::chrono::seconds(seconds), kMaxRetryAfter);
}

// Measures a Retry-After date against the reply's own Date, so a clock difference between server
// and client does not change the wait; the local clock is used when Date is absent or unreadable.
std::chrono::seconds RetryDelay(const HttpResponse& response) {
  const std::string* date = response.Header("Date");
  const auto sent = date ? http::ReadHttpDate(*date) : std::nullopt;
  return RetryDelay(response.Header("Retry-After"),
                    sent ? *sent : std::chrono::system_clock::now());
}

std::string BasicAuthorization(const std::string& user, const std::string& access_code) {
  return "Basic " + Base64(user + ":" + access_code);
}

std::string RestUserAgent() { return std::string(kRestUserAgentName) + "/" + ConsultaVersion(); }

std::string EnvironmentAdvice(const RestSettings& settings, std::string_view token_environment,
                              std::string_view server_words, bool login_refused) {
  std::string_view base = settings.base_url;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // Exact comparison after trimming slashes; any other base URL is neither, and only the server
  // words can give advice then.
  const bool production = base == kRestProductionUrl;
  const bool homologation = base == kRestHomologationUrl;
  // Ask passes an empty token environment, so in a token request only this code in the server's
  // words can trigger the environment advice.
  const bool other_environment = server_words.find(kWrongEnvironmentCode) != std::string_view::npos;
  std::string advice;
  if (production && (token_environment == "HOMOLOGACAO" || other_environment))
    advice = "the access seems to be for the homologation environment: choose homologation (" +
             std::string(kRestHomologationUrl) + ")";
  else if (homologation && (token_environment == "PRODUCAO" || other_environment))
    advice = "the access seems to be for the production environment: choose production (" +
             std::string(kRestProductionUrl) + ")";
  else if (other_environment)
    advice =
        "the token is not valid for this environment: choose the environment the access "
        "code was made for (production or homologation)";
  // The CNPJ hint is added after any environment advice, joined by "; ".
  if (homologation && login_refused) {
    if (!advice.empty()) advice += "; ";
    advice += "in homologation the user is the company's CNPJ (digits only)";
  }
  return advice;
}

std::string LoginRefusalReason(std::string_view words, long status, std::string_view advice) {
  // With words "Bad" and status 401 this gives "Bad (HTTP 401)"; with no words, "(HTTP 401)".
  std::string reason =
      std::string(words) + (words.empty() ? "" : " ") + "(HTTP " + std::to_string(status) + ")";
  if (!advice.empty()) reason += "; " + std::string(advice);
  return reason;
}

std::string LoginRefusalMessage(const RestSettings& settings, std::string_view reason) {
  return "The REST API rejected the login: check the user, the access code and the postcard " +
         settings.postcard + ": " + std::string(reason);
}

// settings_ is a reference, so the settings must outlive the client. A kept text that is absent or
// does not read back whole leaves no token held.
TokenClient::TokenClient(const RestSettings& settings, Clock clock)
    : settings_(settings), clock_(std::move(clock)) {
  if (!settings_.token_keeping.read) return;
  if (const std::optional<std::string> text = settings_.token_keeping.read())
    if (std::optional<TokenReply> kept = ReadKeptText(*text)) reply_ = std::move(*kept);
}

// requests_ is atomic and read without the mutex; Ask counts every send, the 429 retry included.
long TokenClient::Requests() const { return requests_; }

TokenReply TokenClient::Held() const {
  std::lock_guard lock(mutex_);
  return reply_;
}

// Caller holds mutex_. With a margin of 5 minutes and expiry at 10:00, a check at 9:54 reuses the
// token; at 9:56 it is reused only while the spacing since the last request has not passed.
bool TokenClient::Usable(std::chrono::system_clock::time_point now) const {
  if (reply_.token.empty()) return false;
  const auto margin = reused_ ? std::chrono::minutes(kReusedTokenMargin) : kTokenRenewalMargin;
  if (now + margin < reply_.expires) return true;
  // Arrived inside the margin: asking again at once would give no better one.
  return asked_at_ && clock_() - *asked_at_ < kTokenRequestSpacing;
}

// Current, CurrentReply and Renew all go through Obtain; only Renew passes a rejected token.
std::string TokenClient::Current(const Send& send) { return Obtain(nullptr, send).token; }

TokenReply TokenClient::CurrentReply(const Send& send) { return Obtain(nullptr, send); }

std::string TokenClient::Renew(const std::string& rejected, const Send& send) {
  return Obtain(&rejected, send).token;
}

TokenReply TokenClient::Obtain(const std::string* rejected, const Send& send) {
  std::unique_lock lock(mutex_);
  // Another caller is asking: wait until it records its outcome (attempts_ changes), then take
  // that outcome, token or failure, without asking again.
  if (in_flight_) {
    const long seen = attempts_;
    answered_.wait(lock, [&] { return attempts_ != seen; });
    if (failure_) std::rethrow_exception(failure_);
    return reply_;
  }
  // For Renew, a held token other than the rejected one was fetched by another caller after the
  // rejection, so it is returned instead of asking.
  if (rejected != nullptr ? !reply_.token.empty() && reply_.token != *rejected
                          : Usable(std::chrono::system_clock::now()))
    return reply_;
  // A refusal within kTokenRequestSpacing is answered again from failure_ without sending
  // anything.
  if (refused_ && asked_at_ && clock_() - *asked_at_ < kTokenRequestSpacing)
    std::rethrow_exception(failure_);

  // A rejected token is not "the token held", nor kept.
  const bool drop = rejected != nullptr && !reply_.token.empty();
  // Clearing the rejected token keeps Held and later callers from seeing it.
  if (rejected != nullptr) reply_ = TokenReply{};
  // The token held before asking (empty after a rejection), compared below to tell whether the API
  // handed the same one back.
  const std::string held = reply_.token;
  in_flight_ = true;
  // Spacing is counted from when the request starts, not from its answer.
  asked_at_ = clock_();
  // The mutex is released for the network exchange; in_flight_ makes other callers wait on
  // answered_ meanwhile.
  lock.unlock();

  // The kept copy of a rejected token is removed outside the lock.
  if (drop && settings_.token_keeping.remove) settings_.token_keeping.remove();
  TokenReply got;
  std::exception_ptr failure;
  bool refused = false;
  try {
    got = Ask(send);
  } catch (const ELoginRejected&) {
    failure = std::current_exception();
    refused = true;
  } catch (const ETokenRequestsRefused&) {
    failure = std::current_exception();
    refused = true;
  } catch (const ERestError& error) {
    failure = std::current_exception();
    // A 401 or a second 429 arrive as the two exceptions above; among other REST errors only a 403
    // counts as a refusal. Other failures are not spaced, so the next caller may ask at once.
    refused = error.Status() == 403;
  } catch (...) {
    failure = std::current_exception();
  }

  lock.lock();
  in_flight_ = false;
  // Incrementing attempts_ is what releases the waiters' predicate.
  ++attempts_;
  failure_ = failure;
  refused_ = refused;
  reused_ = !failure && !held.empty() && got.token == held;
  // A failed request leaves no token held, so the next Usable check is false.
  reply_ = failure ? TokenReply{} : got;
  lock.unlock();
  // Waiters are woken after the mutex is released.
  answered_.notify_all();
  if (failure) std::rethrow_exception(failure);
  // Only a successful token is kept, outside the lock.
  if (settings_.token_keeping.write) settings_.token_keeping.write(KeptText(got));
  return got;
}

TokenReply TokenClient::Ask(const Send& send) {
  nlohmann::json body = {{"numero", settings_.postcard}};
  // Contract and DR are sent only when a contract is configured.
  if (!settings_.contract.empty()) {
    body["contrato"] = settings_.contract;
    body["dr"] = DrNumber(settings_);
  }
  HttpRequest request;
  request.method = "POST";
  request.url = ApiUrl(settings_, kTokenTarget);
  request.headers = {{"Authorization", BasicAuthorization(settings_.user, settings_.access_code)},
                     {"Content-Type", "application/json"},
                     {"Accept", "application/json"},
                     {"User-Agent", RestUserAgent()}};
  request.body = body.dump();

  ++requests_;
  HttpResponse response = send(request);
  // The sleep holds in_flight_, so every other caller waits through it too; a second 429 gives up
  // with ETokenRequestsRefused.
  if (response.status == 429) {
    std::this_thread::sleep_for(RetryDelay(response));
    ++requests_;
    response = send(request);
    if (response.status == 429)
      throw ETokenRequestsRefused("The REST API refused token requests: " +
                                      ErrorMessage(response.status, response.reason, response.body),
                                  response.status);
  }
  if (response.status < 200 || response.status >= 300) {
    const std::string words = ServerWords(response.body);
    const bool refused = response.status == 401 || response.status == 403;
    // No token exists yet, so only the server's words and the base URL inform the advice.
    const std::string advice = EnvironmentAdvice(settings_, "", words, refused);
    // On 401 the advice is part of the reason carried by ELoginRejected.
    if (response.status == 401) {
      const std::string reason = LoginRefusalReason(words, response.status, advice);
      throw ELoginRejected(LoginRefusalMessage(settings_, reason), response.status, reason);
    }
    // On 403 the reason is built without advice and the advice is appended to the message instead;
    // other statuses say the token request failed.
    std::string message =
        refused ? LoginRefusalMessage(settings_,
                                      LoginRefusalReason(words, response.status, std::string()))
                : "Token request failed: " +
                      ErrorMessage(response.status, response.reason, response.body);
    if (!advice.empty()) message += "; " + advice;
    throw ERestError(message, response.status);
  }
  // Only a 2xx body is read as a token reply.
  return ReadTokenReply(response.body);
}

}  // namespace consulta::rest
