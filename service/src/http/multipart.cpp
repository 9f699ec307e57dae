/*
 * Splits a multipart/related reply body into its first part (the envelope) and the later parts
 * (attachments with their ids), and reads the boundary out of a Content-Type value. Reader walks
 * the body line by line: it skips the preamble up to the first boundary line, then for each part
 * reads its header lines up to the empty line that ends them and takes the content either by its
 * Content-Length or up to the next boundary line, until the closing boundary. Lines and headers
 * are views into the body, so the body must outlive the Reader. Every malformed or truncated body
 * throws Exception.
 */
#include "http/multipart.h"

#include <optional>

#include "consulta/echoed_value.h"
#include "consulta/errors.h"
#include "consulta/text.h"

namespace consulta {
namespace {

// Shared message for a body that ends too early: an unterminated boundary or header line, or no
// boundary after a part.
constexpr char kReadError[] = "Error reading from Mime Request Stream";

using ascii::EqualsIgnoreCase;

std::string_view Trim(std::string_view text) { return ascii::Trim(text, ascii::IsSpaceOrTab); }

enum class BoundaryKind { None, Part, Close };

struct Line {
  std::string_view text;  // without its line break
  size_t begin;           // offset of the line in the body
  size_t next;            // offset after its line break (body size when it has none)
  bool terminated;        // the line ends in a line break
};

class Reader {
 public:
  Reader(std::string_view body, std::string_view boundary)
      : body_(body), delimiter_("--" + std::string(boundary)) {}

  // Returns at the closing boundary line; every other way out of the loop is a throw.
  MultipartMessage Split() {
    // The preamble runs up to the first boundary line.
    std::optional<Line> line = FindBoundaryLine(0);
    if (!line) throw Exception("Multipart reply holds no boundary line \"" + delimiter_ + "\"");
    if (Kind(line->text) == BoundaryKind::Close) throw Exception("Multipart reply holds no part");
    MultipartMessage message;
    bool first = true;
    while (true) {
      // A boundary line without a line break is the end of the body, so no header lines can follow
      // it.
      if (!line->terminated) throw Exception(kReadError);
      size_t pos = line->next;
      Headers headers = ReadHeaders(pos);
      std::string content;
      if (headers.content_length) {
        size_t length = *headers.content_length;
        // Compares the remaining size rather than adding to `pos`, so a huge length cannot
        // overflow; `pos` never passes the body's size here.
        if (body_.size() - pos < length) throw Exception("Insufficient data for Content-Length");
        content.assign(body_.substr(pos, length));
        pos += length;
        // The line break before the boundary line belongs to the boundary.
        if (body_.substr(pos, 2) == "\r\n")
          pos += 2;
        else if (body_.substr(pos, 1) == "\n")
          pos += 1;
        if (pos == body_.size()) throw Exception(kReadError);
        line = LineAt(pos);
        // With a declared length the boundary must start right after the content and its one line
        // break; anything else there is surplus content.
        if (Kind(line->text) == BoundaryKind::None)
          throw Exception("Multipart part is longer than its Content-Length");
      } else {
        line = FindBoundaryLine(pos);
        if (!line) throw Exception(kReadError);
        // Drops one CRLF or LF before the boundary: "x\r\n--b" gives the content "x".
        size_t end = line->begin;
        if (end > pos && body_[end - 1] == '\n') --end;
        if (end > pos && body_[end - 1] == '\r') --end;
        content.assign(body_.substr(pos, end - pos));
      }
      // The first part's own id is not kept.
      if (first) {
        message.envelope = std::move(content);
        first = false;
      } else {
        message.attachments.push_back({std::move(headers.id), std::move(content)});
      }
      // A part boundary loops again with `line` as the new part's opening line.
      if (Kind(line->text) == BoundaryKind::Close) return message;  // the epilogue is ignored
    }
  }

 private:
  struct Headers {
    std::string id;
    std::optional<size_t> content_length;
  };

  Line LineAt(size_t pos) const {
    size_t end = body_.find('\n', pos);
    Line line{};
    line.begin = pos;
    line.terminated = end != std::string_view::npos;
    line.next = line.terminated ? end + 1 : body_.size();
    line.text = body_.substr(pos, (line.terminated ? end : body_.size()) - pos);
    if (!line.text.empty() && line.text.back() == '\r') line.text.remove_suffix(1);
    return line;
  }

  // Matches "--" plus the boundary ignoring ASCII case, allowing trailing spaces or tabs. With
  // boundary "b": "--B " is Part, "--b--" is Close, "--bx" is None.
  BoundaryKind Kind(std::string_view text) const {
    if (text.size() < delimiter_.size() ||
        !EqualsIgnoreCase(text.substr(0, delimiter_.size()), delimiter_))
      return BoundaryKind::None;
    std::string_view rest = Trim(text.substr(delimiter_.size()));
    if (rest.empty()) return BoundaryKind::Part;
    if (rest == "--") return BoundaryKind::Close;
    return BoundaryKind::None;
  }

  // Scans from `pos` line by line; nullopt when no boundary line comes before the end of the body.
  std::optional<Line> FindBoundaryLine(size_t pos) const {
    while (pos < body_.size()) {
      Line line = LineAt(pos);
      if (Kind(line.text) != BoundaryKind::None) return line;
      pos = line.next;
    }
    return std::nullopt;
  }

  // Reads the header lines from `pos` up to and including the empty line that ends them.
  Headers ReadHeaders(size_t& pos) const {
    Headers headers;
    std::string content_id, content_location;
    std::optional<std::string> content_length;
    std::string* last_value = nullptr;
    std::string ignored;
    while (true) {
      if (pos >= body_.size()) throw Exception(kReadError);
      Line line = LineAt(pos);
      if (!line.terminated) throw Exception(kReadError);
      pos = line.next;
      if (line.text.empty()) break;
      if ((line.text.front() == ' ' || line.text.front() == '\t') && last_value) {
        if (!last_value->empty()) *last_value += ' ';
        *last_value += Trim(line.text);  // a folded continuation of the previous header
        continue;
      }
      size_t colon = line.text.find(':');
      // A line with no colon or an empty name is not a header.
      if (colon == std::string_view::npos || colon == 0)
        throw Exception("Invalid header line in multipart reply: \"" + Echoed(line.text) + "\"");
      std::string_view name = Trim(line.text.substr(0, colon));
      std::string value(Trim(line.text.substr(colon + 1)));
      if (EqualsIgnoreCase(name, "Content-ID")) {
        content_id = std::move(value);
        last_value = &content_id;
      } else if (EqualsIgnoreCase(name, "Content-Location")) {
        content_location = std::move(value);
        last_value = &content_location;
      } else if (EqualsIgnoreCase(name, "Content-Length")) {
        content_length = std::move(value);
        last_value = &*content_length;
      } else {
        ignored = std::move(value);
        last_value = &ignored;
      }
    }
    // Content-ID wins; Content-Location is the id only when Content-ID is absent or empty.
    headers.id = content_id.empty() ? content_location : content_id;
    // Parsed only after every line is read, so a folded continuation is part of the length text.
    if (content_length) headers.content_length = ParseLength(*content_length);
    return headers;
  }

  static size_t ParseLength(const std::string& text) {
    size_t value = 0;
    bool any = false;
    for (char c : text) {
      // Refuses any non-digit, and refuses a further digit once `value * 10 + 9` could exceed
      // SIZE_MAX.
      if (c < '0' || c > '9' || value > (SIZE_MAX - 9) / 10)
        throw Exception("Invalid Content-Length in multipart reply: \"" + Echoed(text) + "\"");
      value = value * 10 + static_cast<size_t>(c - '0');
      any = true;
    }
    // An empty value is refused, not read as zero.
    if (!any)
      throw Exception("Invalid Content-Length in multipart reply: \"" + Echoed(text) + "\"");
    return value;
  }

  std::string_view body_;
  std::string delimiter_;
};

}  // namespace

MultipartMessage SplitMultipart(std::string_view body, std::string_view boundary) {
  // With an empty boundary the delimiter would be just "--" and would match any line starting with
  // it.
  if (boundary.empty()) throw Exception("Multipart reply without a boundary");
  return Reader(body, boundary).Split();
}

std::string MultipartBoundary(std::string_view content_type) {
  // A type other than multipart/related gives "", which callers can take as not multipart.
  if (!ascii::StartsWithIgnoreCase(content_type, "multipart/related")) return {};
  const std::size_t at = content_type.find("boundary=");
  if (at == std::string_view::npos) return {};
  // Skips the nine characters of "boundary=". Example: `multipart/related; boundary="abc"; type=x`
  // gives the text up to the next ';', then abc once the quotes are dropped.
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
