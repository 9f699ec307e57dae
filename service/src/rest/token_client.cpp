// The token request and the token's life.
#include "rest/token_client.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <thread>

#include "consulta/errors.h"
#include "rest/rest_choices.h"
#include "rest/rest_mapping.h"
#include "rest/rest_reply_reader.h"

namespace consulta::rest {
namespace {

constexpr std::string_view kTokenTarget = "/token/v1/autentica/cartaopostagem";

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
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

}  // namespace

std::string ApiUrl(const RestSettings& settings, std::string_view target) {
  std::string_view base = settings.base_url;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(target);
}

std::chrono::seconds RetryDelay(const std::string* retry_after) {
  if (!retry_after) return kDefaultRetryAfter;
  long long seconds = 0;
  const std::string& text = *retry_after;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || ec == std::errc::result_out_of_range) return kMaxRetryAfter;
  if (ec != std::errc() || end != text.data() + text.size() || seconds < 0)
    return kDefaultRetryAfter;
  return std::min(std::chrono::seconds(seconds), kMaxRetryAfter);
}

std::string BasicAuthorization(const std::string& user, const std::string& access_code) {
  return "Basic " + Base64(user + ":" + access_code);
}

TokenClient::TokenClient(const RestSettings& settings, Send send)
    : settings_(settings), send_(std::move(send)) {}

long TokenClient::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string TokenClient::Current() {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::system_clock::now();
  if (!token_.empty() && now + kTokenRenewalMargin < expires_) return token_;
  return Request();
}

std::string TokenClient::Renew(const std::string& rejected) {
  std::lock_guard lock(mutex_);
  if (!token_.empty() && token_ != rejected) return token_;
  return Request();
}

std::string TokenClient::Request() {
  token_.clear();
  nlohmann::json body = {{"numero", settings_.postcard}};
  if (!settings_.contract.empty()) {
    body["contrato"] = settings_.contract;
    body["dr"] = DrNumber(settings_);
  }
  HttpRequest request;
  request.method = "POST";
  request.url = ApiUrl(settings_, kTokenTarget);
  request.headers = {{"Authorization", BasicAuthorization(settings_.user, settings_.access_code)},
                     {"Content-Type", "application/json"},
                     {"Accept", "application/json"}};
  request.body = body.dump();

  ++requests_;
  HttpResponse response = send_(request);
  if (response.status == 429) {
    std::this_thread::sleep_for(RetryDelay(response.Header("Retry-After")));
    ++requests_;
    response = send_(request);
  }
  if (response.status == 401)
    throw ELoginRejected(
        "The REST API rejected the login: check the user, the access code and "
        "the postcard " +
            settings_.postcard + " (HTTP 401)",
        response.status);
  if (response.status < 200 || response.status >= 300)
    throw ERestError(
        "Token request failed: " + ErrorMessage(response.status, response.reason, response.body),
        response.status);
  const TokenReply reply = ReadTokenReply(response.body);
  token_ = reply.token;
  expires_ = reply.expires;
  return token_;
}

}  // namespace consulta::rest
