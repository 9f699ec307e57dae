/*
 * Reads an HTTP reply head one line at a time into ReplyHead, and reads values out of header text:
 * an auth challenge's scheme and realm, HTTP dates, and refused content types. Clear starts a
 * transfer. Each status line that AddLine sees resets the fields kept per reply, but not the byte
 * count, which spans the whole transfer.
 */
#include "http/reply_head.h"

#include <vector>

#include "clock_time.h"
#include "consulta/text.h"

namespace consulta::http {
namespace {

using ascii::StartsWithIgnoreCase;
using ascii::TrimLine;

// The words of a date: what is parted by blanks, commas and dashes.
std::vector<std::string_view> DateWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // The loop runs to i == size so the last word is kept. Neighbouring separators give no empty
  // word because of the i > start check: "Sun, 06 Nov" yields "Sun", "06", "Nov".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '-') continue;
    if (i > start) words.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return words;
}

// A number of one to `most` digits, or -1.
int DateNumber(std::string_view word, std::size_t most) {
  // With most = 2, "07" gives 7, while "123" and "7a" give -1.
  if (word.empty() || word.size() > most) return -1;
  int value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// 1 to 12 for "Jan" to "Dec" in any case, else 0.
unsigned MonthNumber(std::string_view word) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string lower = ascii::Lower(word);
  for (unsigned i = 0; i < 12; ++i)
    if (lower == kMonths[i]) return i + 1;
  return 0;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ReadHttpDate(std::string_view text) {
  using namespace std::chrono;
  const std::vector<std::string_view> words = DateWords(TrimLine(text));
  // A weekday, then the day, month, year, time and "GMT"; or (the C library's form) the
  // month, day, time and year.
  if (words.size() < 5) return std::nullopt;
  // Only the C library's form has the month as its second word. "Sun Nov  6 08:49:37 1994" makes 5
  // words. "Sun, 06 Nov 1994 08:49:37 GMT" and "Sunday, 06-Nov-94 08:49:37 GMT" each make 6,
  // ending in "GMT".
  const bool month_first = MonthNumber(words[1]) != 0;
  if (words.size() != (month_first ? 5u : 6u)) return std::nullopt;
  if (!month_first && !ascii::EqualsIgnoreCase(words[5], "GMT")) return std::nullopt;
  const unsigned month = MonthNumber(words[month_first ? 1 : 2]);
  const int day_number = DateNumber(words[month_first ? 2 : 1], 2);
  const std::string_view year_word = words[month_first ? 4 : 3];
  int year_number = DateNumber(year_word, 4);
  // "94" becomes 1994 and "69" becomes 2069. A two-letter word that is not digits falls to the
  // size check and is refused. A four-letter one yields -1, which the range check below refuses.
  if (year_word.size() == 2 && year_number >= 0)  // the older form's two digits
    year_number += year_number < 70 ? 2000 : 1900;
  else if (year_word.size() != 4)
    return std::nullopt;
  const std::string_view time = words[month_first ? 3 : 4];
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
  const int h = DateNumber(time.substr(0, 2), 2), mi = DateNumber(time.substr(3, 2), 2),
            sec = DateNumber(time.substr(6, 2), 2);
  // A second of 60 is let through. Impossible days such as 30 Feb or day 0 are left to date.ok().
  if (month == 0 || day_number < 0 || year_number < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
      sec < 0 || sec > 60)
    return std::nullopt;
  const year_month_day date{year{year_number}, std::chrono::month{month},
                            day{static_cast<unsigned>(day_number)}};
  if (!date.ok()) return std::nullopt;
  return ClockTime(sys_days{date} + hours{h} + minutes{mi} + seconds{sec});
}

void ReplyHead::Clear() {
  // Member by member, so that the lists keep their room for the next reply.
  bytes_ = 0;
  too_large_ = false;
  reason_.clear();
  content_type_.reset();
  challenges_.clear();
  headers_.clear();
  ended_ = false;
}

// Returns a static empty string so the reference stays valid after the call.
const std::string& ReplyHead::content_type() const {
  static const std::string none;
  return content_type_ ? *content_type_ : none;
}

bool ReplyHead::AddLine(std::string_view line) {
  // The size is counted before the check, so a refused line still counts and every later line is
  // refused too. The count is never reset by a status line, so interim replies and trailers share
  // the one bound.
  bytes_ += line.size();
  if (bytes_ > kMaxHeaderBlockBytes) {
    too_large_ = true;
    return false;
  }
  // "HTTP/1.1 404 Not Found\r\n" gives the reason "Not Found". "HTTP/1.1 200\r\n" has no second
  // space and gives an empty reason.
  if (line.substr(0, 5) == "HTTP/") {
    // A new reply begins: forget what the previous one said.
    content_type_.reset();
    challenges_.clear();
    headers_.clear();
    ended_ = false;
    const std::size_t code = line.find(' ');
    const std::size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
    reason_ = text == std::string_view::npos
                  ? std::string()
                  : std::string(TrimLine(line.substr(text + 1)).substr(0, kMaxReasonBytes));
  } else if (line == "\r\n" || line == "\n") {
    ended_ = true;
  } else {
    // Every line with a colon is kept, including Content-Type and the challenge headers. A line
    // without a colon is dropped here.
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos)
      headers_.push_back({std::string(TrimLine(line.substr(0, colon))),
                          std::string(TrimLine(line.substr(colon + 1)))});
    if (StartsWithIgnoreCase(line, "content-type:")) {
      // 13 is the length of "content-type:". A later Content-Type line in the same reply is
      // ignored.
      if (!content_type_) content_type_ = std::string(TrimLine(line.substr(13)));
    } else if (StartsWithIgnoreCase(line, "www-authenticate:")) {
      challenges_.emplace_back(TrimLine(line.substr(17)));
    } else if (StartsWithIgnoreCase(line, "proxy-authenticate:")) {
      challenges_.emplace_back(TrimLine(line.substr(19)));
    }
  }
  return true;
}

AuthScheme ChallengeScheme(std::string_view challenge) {
  const std::string lower = ascii::Lower(TrimLine(challenge));
  // The scheme ends at the first space or comma, so "Digest realm=\"x\"" gives "digest".
  const std::string scheme = lower.substr(0, lower.find_first_of(" ,"));
  if (scheme == "basic") return AuthScheme::Basic;
  if (scheme == "digest") return AuthScheme::Digest;
  if (scheme == "ntlm") return AuthScheme::Ntlm;
  if (scheme == "negotiate") return AuthScheme::Negotiate;
  return AuthScheme::None;
}

std::string ChallengeRealm(std::string_view challenge) {
  const std::string lower = ascii::Lower(challenge);
  const std::size_t at = lower.find("realm=\"");
  if (at == std::string::npos) return {};
  const std::size_t start = at + 7;
  // The offset found in the lowered copy is used on the original, so the realm keeps its letter
  // case. Without a closing quote, the realm runs to the end of the text.
  const std::size_t end = challenge.find('"', start);
  return std::string(challenge.substr(start, end == std::string_view::npos ? end : end - start));
}

bool IsRejectedContentType(std::string_view content_type) {
  const std::string lower = ascii::Lower(content_type);
  return lower == "text/plain" || lower == "text/html";
}

}  // namespace consulta::http
