#include "consulta/presentation/stored_quote.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "consulta/errors.h"

namespace consulta {
namespace {

bool IsOverloadStatus(long status) { return status >= 500 || status == 429; }

}  // namespace

bool IsServiceFailure(const std::exception& error) {
  if (dynamic_cast<const ELoginRejected*>(&error) != nullptr) return false;
  if (const auto* rest = dynamic_cast<const ERestError*>(&error))
    return IsOverloadStatus(rest->Status());
  if (const auto* status = dynamic_cast<const EHttpStatusError*>(&error))
    return IsOverloadStatus(status->Status());
  // Cannot connect, time-out, no description: the transport's own kinds. A reply that
  // is neither the API's JSON nor a SOAP envelope is a gateway's page.
  return dynamic_cast<const ESOAPHTTPException*>(&error) != nullptr ||
         dynamic_cast<const EDescriptionLoadError*>(&error) != nullptr ||
         dynamic_cast<const ERestReplyError*>(&error) != nullptr ||
         dynamic_cast<const EDOMParseError*>(&error) != nullptr ||
         dynamic_cast<const ESOAPDomConvertError*>(&error) != nullptr;
}

std::optional<std::chrono::seconds> ParseAge(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  long long amount = 0;
  const char* end = text.data() + text.size() - 1;
  const auto [stop, status] = std::from_chars(text.data(), end, amount);
  if (status != std::errc() || stop != end || amount < 0) return std::nullopt;
  constexpr long long kMaxAmount = 100LL * 365 * 24 * 60;  // a century in minutes
  if (amount > kMaxAmount) return std::nullopt;
  switch (text.back()) {
    case 'm':
      return std::chrono::minutes(amount);
    case 'h':
      return std::chrono::hours(amount);
    case 'd':
      return std::chrono::days(amount);
    default:
      return std::nullopt;
  }
}

LocalDateTime LocalTimeOf(std::chrono::sys_seconds when) {
  const std::time_t seconds = static_cast<std::time_t>(when.time_since_epoch().count());
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &seconds);
#else
  localtime_r(&seconds, &parts);
#endif
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::string IsoUtcText(std::chrono::sys_seconds when) {
  // Years 0 to 9999 only: beyond, the day arithmetic would overflow.
  constexpr long long kFirst = -62167219200LL, kLast = 253402300799LL;
  const long long seconds = when.time_since_epoch().count();
  if (seconds < kFirst || seconds > kLast) return "?";
  const auto day = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(when - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string StoredAnswerLine(const LocalDateTime& when, const std::optional<std::string>& failure) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d", when.day, when.month, when.year,
                when.hour, when.minute);
  std::string line = "Cotação guardada em " + std::string(stamp);
  if (failure) line += " (serviço indisponível: " + *failure + ")";
  return line;
}

}  // namespace consulta
