// The split of a multipart/related reply body (RFC 2046) into the SOAP envelope (the
// first part) and its attachments (every further part).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace consulta {

struct MimeAttachment {
  std::string id;  // the part's Content-ID, or its Content-Location when it has no Content-ID
  std::string content;
};

struct MultipartMessage {
  std::string envelope;  // content of the first part
  std::vector<MimeAttachment> attachments;
};

// Splits `body` at its boundary lines ("--" + boundary, compared ignoring letter case,
// optionally followed by "--" for the closing one and by spaces or tabs). A part's
// header lines end at the first empty line; a part with a Content-Length header has
// exactly that many bytes of content, any other part runs up to the line break before
// the next boundary line. Throws Exception:
// - "Insufficient data for Content-Length" when a part is shorter than its Content-Length;
// - "Error reading from Mime Request Stream" when the body ends inside a part (before the
//   boundary line that closes it, or inside its header lines);
// - another message for any other broken body (no boundary line at all, no part, a
//   malformed header line or Content-Length, a part longer than its Content-Length).
MultipartMessage SplitMultipart(std::string_view body, std::string_view boundary);

// The boundary parameter of a multipart/related Content-Type (the text inside its
// quotes when quoted); empty for any other content type.
std::string MultipartBoundary(std::string_view content_type);

}  // namespace consulta
