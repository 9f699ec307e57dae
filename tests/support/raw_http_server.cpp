/*
 * One server thread polls the listener and every open client, appends what arrives to that
 * client's buffer and answers each complete request through the responder. requests_ is the only
 * state shared with the test's thread, and mutex_ guards it.
 */
#include "raw_http_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace consulta::testing {

RawHttpServer::RawHttpServer(RawResponder responder)
    : responder_(std::move(responder)), listener_("raw server") {
  thread_ = std::thread([this] { Run(); });
}

// After the join no thread touches clients_, so their sockets can be closed here; the 20 ms poll
// timeout bounds how long stopping takes.
RawHttpServer::~RawHttpServer() {
  stop_ = true;
  thread_.join();
  for (auto& client : clients_) ::close(client.fd);
}

std::vector<RawRequest> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawHttpServer::Run() {
  while (!stop_) {
    std::vector<pollfd> watched{{listener_.fd(), POLLIN, 0}};
    for (const auto& client : clients_) watched.push_back({client.fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
    if (watched[0].revents & POLLIN) {
      const int fd = ::accept(listener_.fd(), nullptr, nullptr);
      // A new client goes at the end of clients_, after the entries `watched` was built from, so
      // watched[i] still matches clients_[i - 1].
      if (fd >= 0) clients_.push_back({fd, ++accepted_, {}});
    }
    for (std::size_t i = 1; i < watched.size(); ++i) {
      if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Client& client = clients_[i - 1];
      char buffer[65536];
      const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        ::close(client.fd);
        // Marked rather than removed, to keep the indices valid; the erase after the loop drops
        // it.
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
void RawHttpServer::Serve(Client& client) {
  // Each request is recorded before it is answered; a nullopt reply leaves it unanswered and moves
  // on to the next request already buffered.
  while (std::optional<RawRequest> request = TakeRequest(client.pending, client.number)) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(*request);
    }
    const std::optional<std::string> reply = responder_(*request);
    if (reply && !SendAll(client.fd, *reply)) return;
  }
}

}  // namespace consulta::testing
