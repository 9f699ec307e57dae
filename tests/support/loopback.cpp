#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "consulta/text.h"

namespace consulta::testing {
namespace {

// The announced body length, or 0 without the header. The name is matched case-insensitively and
// only after a CRLF, so the request line never matches. 17 is the length of the CRLF plus
// "content-length:", and stoul skips the blanks after the colon.
std::size_t ContentLength(const std::string& head) {
  const std::string lower = ascii::Lower(head);
  const std::size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
}

}  // namespace

std::vector<std::string> RawRequest::HeaderLines() const {
  std::vector<std::string> lines;
  std::size_t start = head.find("\r\n");
  // Each pass takes the text between one CRLF and the next; the head ends with a CRLF, so the loop
  // stops when `start` reaches that last one.
  while (start != std::string::npos && start + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", start + 2);
    lines.push_back(head.substr(start + 2, end - start - 2));
    start = end;
  }
  return lines;
}

LoopbackListener::LoopbackListener(const char* owner, int backlog) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error(std::string(owner) + ": no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, and getsockname then reads back which one.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, backlog) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd_);
    throw std::runtime_error(std::string(owner) + ": cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

std::string LoopbackListener::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::optional<RawRequest> TakeRequest(std::string& pending, int connection) {
  const std::size_t end = pending.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  RawRequest request;
  // The head keeps the CRLF of its last header line but not the blank line; the body starts 4
  // bytes after `end`.
  request.head = pending.substr(0, end + 2);
  request.connection = connection;
  const std::size_t length = ContentLength(request.head);
  if (pending.size() < end + 4 + length) return std::nullopt;
  request.body = pending.substr(end + 4, length);
  pending.erase(0, end + 4 + length);
  return request;
}

std::string RawResponse(int status, const std::string& reason, const std::string& content_type,
                        const std::string& body, const std::string& extra_headers) {
  std::string reply =
      "HTTP/1.1 " + std::to_string(status) + (reason.empty() ? "" : " ") + reason + "\r\n";
  if (!content_type.empty()) reply += "Content-Type: " + content_type + "\r\n";
  reply += extra_headers;
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return reply;
}

bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace consulta::testing
