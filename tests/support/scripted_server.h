// A loopback HTTP server (POSIX sockets) whose every client connection is driven by a
// script: the script reads the requests that arrive and answers them as it likes, byte
// by byte, slowly, partly, wrongly or not at all, and may close the connection at any
// moment. For tests of how the client copes with servers that misbehave.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "raw_http_server.h"

namespace consulta::testing {

// One accepted client connection, as its script sees it.
class ScriptedConnection {
 public:
  ScriptedConnection(int fd, int number, const std::atomic<bool>& stop,
                     std::atomic<std::size_t>& bytes_sent)
      : fd_(fd), number_(number), stop_(stop), bytes_sent_(bytes_sent) {}

  // 1 for the first connection the server accepted, 2 for the next, ...
  int number() const { return number_; }

  // The next complete request on the connection (head and a body of its Content-Length),
  // or nullopt when the client closed the connection or the server stops.
  std::optional<RawRequest> ReadRequest() {
    for (;;) {
      const std::size_t end = pending_.find("\r\n\r\n");
      if (end != std::string::npos) {
        RawRequest request;
        request.head = pending_.substr(0, end + 2);
        request.connection = number_;
        const std::size_t length = ContentLength(request.head);
        if (pending_.size() >= end + 4 + length) {
          request.body = pending_.substr(end + 4, length);
          pending_.erase(0, end + 4 + length);
          return request;
        }
      }
      if (!Receive()) return std::nullopt;
    }
  }

  // Sends the bytes; false when the client has gone away or the server stops.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      if (stop_ || fd_ < 0) return false;
      pollfd watched{fd_, POLLOUT, 0};
      if (::poll(&watched, 1, 20) <= 0) continue;
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      sent_ += static_cast<std::size_t>(sent);
      bytes_sent_ += static_cast<std::size_t>(sent);
    }
    return true;
  }

  // Sends the bytes one at a time, `pause` apart; false as Send.
  bool Trickle(std::string_view bytes, std::chrono::milliseconds pause) {
    for (char byte : bytes) {
      if (!Send(std::string_view(&byte, 1)) || !Pause(pause)) return false;
    }
    return true;
  }

  // Waits, or less when the server stops; false when it stops.
  bool Pause(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
      if (stop_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stop_;
  }

  // Keeps the connection open, reading and dropping whatever arrives, until the client
  // closes it or the server stops.
  void Hold() {
    while (Receive()) pending_.clear();
  }

  // Closes the connection at once.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Bytes sent on this connection so far.
  std::size_t BytesSent() const { return sent_; }

 private:
  bool Receive() {
    while (!stop_ && fd_ >= 0) {
      pollfd watched{fd_, POLLIN, 0};
      if (::poll(&watched, 1, 20) <= 0) continue;
      char buffer[65536];
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      pending_.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    return false;
  }

  static std::size_t ContentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
  }

  int fd_;
  int number_;
  const std::atomic<bool>& stop_;
  std::atomic<std::size_t>& bytes_sent_;
  std::string pending_;
  std::size_t sent_ = 0;
};

// Runs on a thread of its own for each connection; the connection is closed when the
// script returns.
using ConnectionScript = std::function<void(ScriptedConnection&)>;

class ScriptedServer {
 public:
  explicit ScriptedServer(ConnectionScript script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("scripted server: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(listener_);
      throw std::runtime_error("scripted server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }

  ~ScriptedServer() {
    stop_ = true;
    acceptor_.join();
    for (auto& worker : workers_) worker.join();
    ::close(listener_);
  }

  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int connections() const { return accepted_; }
  // Bytes sent on every connection so far.
  std::size_t BytesSent() const { return bytes_sent_; }

 private:
  void Accept() {
    while (!stop_) {
      pollfd watched{listener_, POLLIN, 0};
      if (::poll(&watched, 1, 20) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      const int number = ++accepted_;
      workers_.emplace_back([this, fd, number] {
        ScriptedConnection connection(fd, number, stop_, bytes_sent_);
        script_(connection);
        connection.Close();
      });
    }
  }

  ConnectionScript script_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::list<std::thread> workers_;  // touched by the acceptor thread and the destructor only
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<std::size_t> bytes_sent_{0};
};

}  // namespace consulta::testing
