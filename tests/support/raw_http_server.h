// A tiny HTTP/1.1 server on 127.0.0.1 (POSIX sockets) that records every request exactly
// as it arrived, with the client connection it came on, and answers with scripted bytes
// (or never answers). For checks that need the raw header block or the connections seen.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"

namespace consulta::testing {

// The whole reply to send, or nullopt to keep the connection open without answering.
using RawResponder = std::function<std::optional<std::string>(const RawRequest&)>;

class RawHttpServer {
 public:
  explicit RawHttpServer(RawResponder responder);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return listener_.port(); }
  std::string url(const std::string& path) const { return listener_.url(path); }
  std::vector<RawRequest> requests() const;
  int connections() const { return accepted_; }

 private:
  struct Client {
    int fd;
    int number;
    std::string pending;
  };

  void Run();
  void Serve(Client& client);

  RawResponder responder_;
  LoopbackListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<Client> clients_;
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
};

}  // namespace consulta::testing
