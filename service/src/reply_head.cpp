/*
 * Gathers an HTTP reply's header lines, one call per line, into a ReplyHead, and reads
 * authentication challenges and content types. AddLine keeps a running byte count over every line
 * it is given and refuses each line once that count passes kMaxHeaderBlockBytes. A status line
 * starting with "HTTP/" resets the Content-Type, the challenges and the end mark, so a later
 * reply's head replaces an earlier one's, while the byte count runs on until Clear.
 * ChallengeScheme and ChallengeRealm read one stored challenge; IsRejectedContentType and
 * MultipartBoundary read a content type.
 */
#include "reply_head.h"

#include <algorithm>

#include "consulta/http_transport.h"

namespace consulta {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return AsciiLower(c); });
  return lower;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // Only the text side is lowered, so the prefix must be given in lower case: "Content-Type: a"
  // matches "content-type:".
  return text.size() >= prefix.size() && AsciiLower(text.substr(0, prefix.size())) == prefix;
}

std::string_view TrimLine(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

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
  // For "HTTP/1.1 404 Not Found\r\n" the first space comes before the code and the second before
  // the reason, giving "Not Found" cut to kMaxReasonBytes; "HTTP/1.1 200\r\n" has no second space
  // and gives an empty reason.
  if (line.substr(0, 5) == "HTTP/") {
    // A new reply begins: forget what the previous one said.
    content_type_.reset();
    challenges_.clear();
    ended_ = false;
    const std::size_t code = line.find(' ');
    const std::size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
    reason_ = text == std::string_view::npos
                  ? std::string()
                  : std::string(TrimLine(line.substr(text + 1)).substr(0, kMaxReasonBytes));
  } else if (line == "\r\n" || line == "\n") {
    ended_ = true;
  } else if (StartsWithNoCase(line, "content-type:")) {
    if (!content_type_) content_type_ = std::string(TrimLine(line.substr(13)));
  } else if (StartsWithNoCase(line, "www-authenticate:")) {
    challenges_.emplace_back(TrimLine(line.substr(17)));
  } else if (StartsWithNoCase(line, "proxy-authenticate:")) {
    challenges_.emplace_back(TrimLine(line.substr(19)));
  }
  return true;
}

AuthScheme ChallengeScheme(std::string_view challenge) {
  const std::string lower = AsciiLower(TrimLine(challenge));
  // The scheme is the lowered word before the first space or comma: "Digest realm=..." gives
  // Digest, and an unknown word gives None.
  const std::string scheme = lower.substr(0, lower.find_first_of(" ,"));
  if (scheme == "basic") return AuthScheme::Basic;
  if (scheme == "digest") return AuthScheme::Digest;
  if (scheme == "ntlm") return AuthScheme::Ntlm;
  if (scheme == "negotiate") return AuthScheme::Negotiate;
  return AuthScheme::None;
}

std::string ChallengeRealm(std::string_view challenge) {
  const std::string lower = AsciiLower(challenge);
  const std::size_t at = lower.find("realm=\"");
  if (at == std::string::npos) return {};
  const std::size_t start = at + 7;
  // The search runs on the lowered copy, whose offsets match the original, and the value is cut
  // from the original so its case stays; with no closing quote the realm runs to the end.
  const std::size_t end = challenge.find('"', start);
  return std::string(challenge.substr(start, end == std::string_view::npos ? end : end - start));
}

bool IsRejectedContentType(std::string_view content_type) {
  const std::string lower = AsciiLower(content_type);
  return lower == "text/plain" || lower == "text/html";
}

std::string MultipartBoundary(std::string_view content_type) {
  if (!StartsWithNoCase(content_type, "multipart/related")) return {};
  const std::size_t at = content_type.find("boundary=");
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + 9;
  const std::size_t end = content_type.find(';', start);
  std::string_view boundary =
      content_type.substr(start, end == std::string_view::npos ? end : end - start);
  // A quoted value (boundary="abc") is the text inside its quotes.
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  return std::string(boundary);
}

}  // namespace consulta
