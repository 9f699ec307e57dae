#include "bounded_http_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

namespace consulta::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices of this length so that a stopping server is noticed soon.
constexpr std::chrono::milliseconds kStopCheckInterval{100};

// Waits until `sock` is ready for `events`, up to `until`, or the server stops.
bool WaitReady(socket_t sock, short events, Clock::time_point until,
               const std::atomic<socket_t>& listener) {
  for (;;) {
    if (listener == INVALID_SOCKET) return false;
    const auto now = Clock::now();
    if (now >= until) return false;
    const auto slice = std::min<Clock::duration>(until - now, kStopCheckInterval);
    const auto milliseconds =
        std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(slice).count());
    pollfd fd{sock, events, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(milliseconds));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void SocketAddress(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const int got = peer ? ::getpeername(sock, raw, &length) : ::getsockname(sock, raw, &length);
  if (got != 0) return;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(raw, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::stoi(service);
}

// One request and its reply on a connection: every read and write waits at most its
// own time-out and never past the exchange's deadline.
class ExchangeStream : public httplib::Stream {
 public:
  ExchangeStream(socket_t sock, Clock::time_point deadline, Clock::duration read_timeout,
                 Clock::duration write_timeout, const std::atomic<socket_t>& listener)
      : sock_(sock),
        deadline_(deadline),
        read_timeout_(read_timeout),
        write_timeout_(write_timeout),
        listener_(listener) {}

  bool is_readable() const override { return Wait(POLLIN, read_timeout_); }
  bool is_writable() const override { return Wait(POLLOUT, write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!is_readable()) return -1;
    for (;;) {
      const ssize_t n = ::recv(sock_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    for (;;) {
      const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    SocketAddress(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    SocketAddress(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

  bool Expired() const { return Clock::now() >= deadline_; }

 private:
  bool Wait(short events, Clock::duration timeout) const {
    return WaitReady(sock_, events, std::min(deadline_, Clock::now() + timeout), listener_);
  }

  socket_t sock_;
  Clock::time_point deadline_;
  Clock::duration read_timeout_;
  Clock::duration write_timeout_;
  const std::atomic<socket_t>& listener_;
};

Clock::duration Timeout(time_t seconds, time_t microseconds) {
  return std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds);
}

}  // namespace

BoundedHttpServer::BoundedHttpServer() {
  new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
}

void BoundedHttpServer::WidenListenBacklog() {
  // listen() on a listening socket only changes its backlog.
  const socket_t listener = svr_sock_;
  if (listener != INVALID_SOCKET) ::listen(listener, kListenBacklog);
}

bool BoundedHttpServer::WaitForRequest(socket_t sock) const {
  return WaitReady(sock, POLLIN, Clock::now() + kIdleTime, svr_sock_);
}

bool BoundedHttpServer::process_and_close_socket(socket_t sock) {
  bool ok = true;
  for (std::size_t served = 0; served < kRequestsPerConnection; ++served) {
    if (!WaitForRequest(sock)) break;
    ExchangeStream stream(sock, Clock::now() + kExchangeTime,
                          Timeout(read_timeout_sec_, read_timeout_usec_),
                          Timeout(write_timeout_sec_, write_timeout_usec_), svr_sock_);
    bool connection_closed = false;
    const bool last = served + 1 == kRequestsPerConnection;
    // A Range header is ignored: thousands of overlapping ranges would multiply a small
    // description into a reply of many megabytes.
    ok = process_request(stream, last, connection_closed,
                         [](httplib::Request& request) { request.ranges.clear(); });
    // A request cut off by the deadline may have got a 400: the connection ends anyway,
    // or a client trickling bytes would start a fresh exchange.
    if (!ok || connection_closed || stream.Expired()) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace consulta::sim
