/*
 * Each accepted connection runs its own script on its own worker thread, through a
 * ScriptedConnection that shares the server's stop flag and byte count by reference. Every
 * blocking step polls with a 20 ms timeout and checks the stop flag again, so the destructor can
 * set the flag and join every thread.
 */
#include "scripted_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace consulta::testing {

std::optional<RawRequest> ScriptedConnection::ReadRequest() {
  for (;;) {
    // A request already buffered is returned before waiting for more bytes, so several requests
    // that came in one read are returned one after another.
    if (std::optional<RawRequest> request = TakeRequest(pending_, number_)) return request;
    if (!Receive()) return std::nullopt;
  }
}

bool ScriptedConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stop_ || fd_ < 0) return false;
    pollfd watched{fd_, POLLOUT, 0};
    // A full send buffer only delays the send; the loop comes back to check the stop flag.
    if (::poll(&watched, 1, 20) <= 0) continue;
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
    sent_ += static_cast<std::size_t>(sent);
    bytes_sent_ += static_cast<std::size_t>(sent);
  }
  return true;
}

bool ScriptedConnection::Trickle(std::string_view bytes, std::chrono::milliseconds pause) {
  for (char byte : bytes) {
    // The pause also follows the last byte.
    if (!Send(std::string_view(&byte, 1)) || !Pause(pause)) return false;
  }
  return true;
}

bool ScriptedConnection::Pause(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until) {
    if (stop_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !stop_;
}

void ScriptedConnection::Hold() {
  while (Receive()) pending_.clear();
}

void ScriptedConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ScriptedConnection::Receive() {
  // Returns true after one chunk of any size, and false on close, error or stop.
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

ScriptedServer::ScriptedServer(ConnectionScript script)
    : script_(std::move(script)), listener_("scripted server") {
  acceptor_ = std::thread([this] { Accept(); });
}

ScriptedServer::~ScriptedServer() {
  stop_ = true;
  // The acceptor is joined first, so workers_ stops growing before the workers are joined; the
  // flag and counter the connections refer to outlive them.
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
}

void ScriptedServer::Accept() {
  while (!stop_) {
    pollfd watched{listener_.fd(), POLLIN, 0};
    if (::poll(&watched, 1, 20) <= 0) continue;
    const int fd = ::accept(listener_.fd(), nullptr, nullptr);
    if (fd < 0) continue;
    const int number = ++accepted_;
    workers_.emplace_back([this, fd, number] {
      ScriptedConnection connection(fd, number, stop_, bytes_sent_);
      script_(connection);
      connection.Close();
    });
  }
}

}  // namespace consulta::testing
