// The simulator's HTTP server: cpp-httplib's server with every connection held to bounds,
// so that slow, idle or busy clients cannot keep the others waiting. Each open connection
// holds one worker thread; the bounds make sure it gives it back:
//   - waiting for the next request on a kept-alive connection ends after the idle time;
//   - one request and its reply, from the first byte of the request, must be done within
//     the exchange time (a client sending a byte every few seconds is cut off), on top of
//     the time-out of each single read or write;
//   - a connection serves a fixed number of requests, then asks the client to reconnect,
//     which puts it back in the queue behind the clients that were waiting.
// Range requests are not honoured: every reply is the whole resource.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace consulta::sim {

// Worker threads, one per open connection. Enough for dozens of idle or slow connections
// and a few busy batch clients at once with room to spare for the next client; threads
// that wait cost a stack each, not CPU.
inline constexpr std::size_t kWorkerThreads = 128;

// How long a kept-alive connection may wait for its next request. A client that is
// still working pauses for milliseconds between requests, not seconds.
inline constexpr std::chrono::seconds kIdleTime{5};

// How long one request (head and body, at most 1 MiB) and its reply may take on the
// connection. Over loopback or a local network that takes milliseconds; a client that
// trickles its request in only holds the thread for this long.
inline constexpr std::chrono::seconds kExchangeTime{10};

// Requests served on one connection before the reply says "Connection: close". High
// enough that a batch keeps its connection for a good stretch, low enough that busy
// clients take turns with those waiting for a worker.
inline constexpr std::size_t kRequestsPerConnection = 100;

// Connections the kernel queues before they are accepted. The HTTP library asks for 5;
// a burst of clients connecting at once would then have their connection attempts
// dropped and retried a second or more later.
inline constexpr int kListenBacklog = 1024;

class BoundedHttpServer : public httplib::Server {
 public:
  BoundedHttpServer();

  // To be called once bound: widens the queue of connections waiting to be accepted to
  // kListenBacklog.
  void WidenListenBacklog();

 private:
  // Replaces the library's loop over the requests of one connection.
  bool process_and_close_socket(socket_t sock) override;
  // Waits for the next request's first byte: false after the idle time, when the
  // server stops, or when the socket fails.
  bool WaitForRequest(socket_t sock) const;
};

}  // namespace consulta::sim
