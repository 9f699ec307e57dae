// The head of an HTTP reply as the transport reads it, one header line at a time: the
// reason phrase, the content type and the authentication challenges, whether the
// header block ended, all within one bound on the header lines of a transfer; and what
// is read out of those values (private header of the library).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_request.h"

namespace consulta::http {

// Header lines one transfer may receive in all: the reply's header block, any interim
// replies before it and the trailers of a chunked body. Real replies send a few
// hundred bytes; the client keeps every line, so without a bound a server that sends
// trailers without end fills memory.
inline constexpr std::size_t kMaxHeaderBlockBytes = 256 * 1024;

// The longest reason phrase read from a status line.
inline constexpr std::size_t kMaxReasonBytes = 4096;

class ReplyHead {
 public:
  // Forgets everything, before a transfer.
  void Clear();

  // Takes one line as the HTTP client hands it over (status line, header line, the
  // empty line that ends the block, or a trailer; line end included). False, and the
  // line not taken, once the lines of the transfer exceed kMaxHeaderBlockBytes.
  bool AddLine(std::string_view line);

  // Of the last reply begun (an interim reply, a proxy's answer and a reply that the
  // client sends the request again for each begin one).
  const std::string& reason() const { return reason_; }
  const std::string& content_type() const;  // "" when none; the first one counts
  const std::vector<std::string>& challenges() const { return challenges_; }
  // Every "name: value" line of the last reply begun, in order (trailers included).
  std::vector<HttpHeader> TakeHeaders() { return std::move(headers_); }
  bool ended() const { return ended_; }
  // Whether a line was refused for the bound.
  bool too_large() const { return too_large_; }

 private:
  std::size_t bytes_ = 0;
  bool too_large_ = false;
  std::string reason_;
  std::optional<std::string> content_type_;
  std::vector<std::string> challenges_;
  std::vector<HttpHeader> headers_;
  bool ended_ = false;
};

// The authentication scheme a challenge offers.
enum class AuthScheme { None, Basic, Digest, Ntlm, Negotiate };
AuthScheme ChallengeScheme(std::string_view challenge);

// The realm a challenge names (realm="..."); empty when none.
std::string ChallengeRealm(std::string_view challenge);

// The time an HTTP date names ("Sun, 06 Nov 1994 08:49:37 GMT", and the older forms
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"), as in a Date or
// Retry-After header; nullopt when the text is no such date.
std::optional<std::chrono::system_clock::time_point> ReadHttpDate(std::string_view text);

// A content type that no SOAP reply may have (plain text, HTML).
bool IsRejectedContentType(std::string_view content_type);

}  // namespace consulta::http
