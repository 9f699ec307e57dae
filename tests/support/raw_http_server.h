// A tiny HTTP/1.1 server on 127.0.0.1 (POSIX sockets) that records every request exactly
// as it arrived, with the client connection it came on, and answers with scripted bytes
// (or never answers). For checks that need the raw header block or the connections seen.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace consulta::testing {

struct RawRequest {
  std::string head;  // request line and header lines, each with its CRLF, no blank line
  std::string body;
  int connection = 0;  // 1 for the first client connection accepted, 2 for the next, ...

  // The header lines without the request line, as sent.
  std::vector<std::string> HeaderLines() const {
    std::vector<std::string> lines;
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos && start + 2 < head.size()) {
      const std::size_t end = head.find("\r\n", start + 2);
      lines.push_back(head.substr(start + 2, end - start - 2));
      start = end;
    }
    return lines;
  }
  std::string RequestLine() const { return head.substr(0, head.find("\r\n")); }
};

// The whole reply to send, or nullopt to keep the connection open without answering.
using RawResponder = std::function<std::optional<std::string>(const RawRequest&)>;

inline std::string RawResponse(int status, const std::string& reason,
                               const std::string& content_type, const std::string& body,
                               const std::string& extra_headers = {}) {
  std::string reply =
      "HTTP/1.1 " + std::to_string(status) + (reason.empty() ? "" : " ") + reason + "\r\n";
  if (!content_type.empty()) reply += "Content-Type: " + content_type + "\r\n";
  reply += extra_headers;
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return reply;
}

class RawHttpServer {
 public:
  explicit RawHttpServer(RawResponder responder) : responder_(std::move(responder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("raw server: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(listener_);
      throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }

  ~RawHttpServer() {
    stop_ = true;
    thread_.join();
    for (auto& client : clients_) ::close(client.fd);
    ::close(listener_);
  }

  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<RawRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int connections() const { return accepted_; }

 private:
  struct Client {
    int fd;
    int number;
    std::string pending;
  };

  void Run() {
    while (!stop_) {
      std::vector<pollfd> watched{{listener_, POLLIN, 0}};
      for (const auto& client : clients_) watched.push_back({client.fd, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
      if (watched[0].revents & POLLIN) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) clients_.push_back({fd, ++accepted_, {}});
      }
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Client& client = clients_[i - 1];
        char buffer[65536];
        const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
          ::close(client.fd);
          client.fd = -1;
          continue;
        }
        client.pending.append(buffer, static_cast<std::size_t>(got));
        Serve(client);
      }
      std::erase_if(clients_, [](const Client& client) { return client.fd < 0; });
    }
  }

  // Answers every complete request waiting on the connection.
  void Serve(Client& client) {
    for (;;) {
      const std::size_t end = client.pending.find("\r\n\r\n");
      if (end == std::string::npos) return;
      RawRequest request;
      request.head = client.pending.substr(0, end + 2);
      request.connection = client.number;
      const std::size_t length = ContentLength(request.head);
      if (client.pending.size() < end + 4 + length) return;
      request.body = client.pending.substr(end + 4, length);
      client.pending.erase(0, end + 4 + length);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const std::optional<std::string> reply = responder_(request);
      if (!reply) continue;
      std::size_t sent = 0;
      while (sent < reply->size()) {
        const ssize_t n =
            ::send(client.fd, reply->data() + sent, reply->size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
      }
    }
  }

  static std::size_t ContentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
  }

  RawResponder responder_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<Client> clients_;
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
};

}  // namespace consulta::testing
