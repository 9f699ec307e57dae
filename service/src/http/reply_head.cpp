#include "http/reply_head.h"

#include "consulta/text.h"

namespace consulta::http {
namespace {

using ascii::StartsWithIgnoreCase;
using ascii::TrimLine;

}  // namespace

void ReplyHead::Clear() { *this = ReplyHead(); }

const std::string& ReplyHead::content_type() const {
  static const std::string none;
  return content_type_ ? *content_type_ : none;
}

bool ReplyHead::AddLine(std::string_view line) {
  bytes_ += line.size();
  if (bytes_ > kMaxHeaderBlockBytes) {
    too_large_ = true;
    return false;
  }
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
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos)
      headers_.push_back({std::string(TrimLine(line.substr(0, colon))),
                          std::string(TrimLine(line.substr(colon + 1)))});
    if (StartsWithIgnoreCase(line, "content-type:")) {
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
  const std::size_t end = challenge.find('"', start);
  return std::string(challenge.substr(start, end == std::string_view::npos ? end : end - start));
}

bool IsRejectedContentType(std::string_view content_type) {
  const std::string lower = ascii::Lower(content_type);
  return lower == "text/plain" || lower == "text/html";
}

}  // namespace consulta::http
