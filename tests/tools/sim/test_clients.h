// Clients of the simulator's tests beside a plain HTTP library call: a plain TCP connection
// to a server on loopback, for requests no HTTP library sends and for clients that
// misbehave (POSIX sockets); a POST whose body goes in chunks.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace consulta::sim {

class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  // Sends all the bytes, as far as the server takes them.
  void Send(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += std::size_t(n);
    }
  }

  // Everything the server sends until it closes the connection or stays silent for `quiet`.
  std::string Receive(std::chrono::milliseconds quiet = std::chrono::milliseconds(3000)) {
    std::string received;
    char buffer[65536];
    for (;;) {
      pollfd fd{fd_, POLLIN, 0};
      if (::poll(&fd, 1, int(quiet.count())) <= 0) return received;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return received;
      received.append(buffer, std::size_t(n));
    }
  }

  // Whether the server closes the connection within `wait` (whatever it sends before).
  bool ClosedWithin(std::chrono::milliseconds wait) {
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd fd{fd_, POLLIN, 0};
      if (::poll(&fd, 1, int(std::max<long long>(0, left.count()))) <= 0) return false;
      if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    }
  }
  // True once the server has closed the connection (whatever it sent before).
  bool ClosedByServer() { return ClosedWithin(std::chrono::milliseconds(0)); }

 private:
  int fd_;
  bool connected_ = false;
};

// A POST of `body` in chunks of 64 KiB, with no declared length.
inline httplib::Result PostInChunks(httplib::Client& client, const std::string& path,
                                    const std::string& body, const std::string& content_type) {
  return client.Post(
      path.c_str(),
      [&body](std::size_t offset, httplib::DataSink& sink) {
        const std::size_t piece = std::min<std::size_t>(64 * 1024, body.size() - offset);
        sink.write(body.data() + offset, piece);
        if (offset + piece == body.size()) sink.done();
        return true;
      },
      content_type.c_str());
}

}  // namespace consulta::sim
