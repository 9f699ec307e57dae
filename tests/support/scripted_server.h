// A loopback HTTP server (POSIX sockets) whose every client connection is driven by a
// script: the script reads the requests that arrive and answers them as it likes, byte
// by byte, slowly, partly, wrongly or not at all, and may close the connection at any
// moment. For tests of how the client copes with servers that misbehave.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "loopback.h"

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
  std::optional<RawRequest> ReadRequest();

  // Sends the bytes; false when the client has gone away or the server stops.
  bool Send(std::string_view bytes);

  // Sends the bytes one at a time, `pause` apart; false as Send.
  bool Trickle(std::string_view bytes, std::chrono::milliseconds pause);

  // Waits, or less when the server stops; false when it stops.
  bool Pause(std::chrono::milliseconds time);

  // Keeps the connection open, reading and dropping whatever arrives, until the client
  // closes it or the server stops.
  void Hold();

  // Closes the connection at once.
  void Close();

  // Bytes sent on this connection so far.
  std::size_t BytesSent() const { return sent_; }

 private:
  bool Receive();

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
  explicit ScriptedServer(ConnectionScript script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::string url(const std::string& path) const { return listener_.url(path); }
  int connections() const { return accepted_; }
  // Bytes sent on every connection so far.
  std::size_t BytesSent() const { return bytes_sent_; }

 private:
  void Accept();

  ConnectionScript script_;
  LoopbackListener listener_;
  std::thread acceptor_;
  std::list<std::thread> workers_;  // touched by the acceptor thread and the destructor only
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<std::size_t> bytes_sent_{0};
};

}  // namespace consulta::testing
