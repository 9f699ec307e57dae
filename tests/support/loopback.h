// The parts the loopback test servers share: a listening socket on 127.0.0.1 with an
// ephemeral port, the framing of HTTP/1.1 requests (head, then a body of the
// Content-Length the head announces) and of simple replies. POSIX sockets.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace consulta::testing {

struct RawRequest {
  std::string head;  // request line and header lines, each with its CRLF, no blank line
  std::string body;
  int connection = 0;  // 1 for the first client connection accepted, 2 for the next, ...

  // The header lines without the request line, as sent.
  std::vector<std::string> HeaderLines() const;
  std::string RequestLine() const { return head.substr(0, head.find("\r\n")); }
};

// A listening TCP socket on 127.0.0.1 with an ephemeral port; closed by the destructor.
// Throws std::runtime_error naming `owner` when it cannot listen.
class LoopbackListener {
 public:
  explicit LoopbackListener(const char* owner, int backlog = 16);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd() const { return fd_; }
  int port() const { return port_; }
  // http://127.0.0.1:PORT followed by the path.
  std::string url(const std::string& path) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Takes the first complete request off the front of `pending` (the bytes received on a
// connection so far), or nullopt while its head or body is still incomplete.
std::optional<RawRequest> TakeRequest(std::string& pending, int connection);

// A reply with that status line, Content-Type (left out when empty), extra header lines
// (each with its CRLF), Content-Length and body.
std::string RawResponse(int status, const std::string& reason, const std::string& content_type,
                        const std::string& body, const std::string& extra_headers = {});

// Sends all the bytes on the socket; false when the peer has gone away.
bool SendAll(int fd, const std::string& bytes);

}  // namespace consulta::testing
