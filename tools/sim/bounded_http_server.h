// The simulator's HTTP server: an event-driven server on libmicrohttpd (a few threads, each
// with its own epoll loop) with every connection held to bounds, so that slow, idle or busy
// clients cannot keep the others waiting. An open connection costs a little memory, never a
// thread: a thousand idle clients do not delay the next one.
//   - waiting for the next request on a kept-alive connection ends after the idle time, and so
//     does any silence while a request or its reply is on the way;
//   - one request (head and body) must be read within the exchange time, counted from the
//     connection's start or its previous reply (a client sending a byte every few seconds is
//     cut off);
//   - a connection serves a fixed number of requests, then asks the client to reconnect;
//   - a reply may be held back for a while (a simulated distant service) without holding a
//     thread: the connection is set aside and taken up again when its time comes.
//   - a request target longer than kMaxTargetBytes is answered 414 before any route sees it;
//   - request bodies held in memory share one budget across all connections;
//   - at the connection limit, the connection idle the longest makes room for a new one.
// Routes are matched by RoutePattern on the decoded path, in one pass whatever its length;
// HEAD is answered as GET without the body. Range requests are not honoured: every reply is
// the whole resource.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "route_pattern.h"

namespace consulta::sim {

// Threads that run the event loops and the handlers. Handlers answer in well under a
// millisecond and never sleep, so a few are plenty for thousands of connections.
inline constexpr unsigned kEventThreads = 4;

// Connections open at once, at most; fewer when the process may open fewer files (see
// ConnectionLimit). Each costs a file descriptor and its head buffer (kHeadBytes), not a
// thread.
inline constexpr unsigned kMaxConnections = 8192;

// File descriptors kept for everything but connections: the standard streams, the
// listening socket, each event thread's epoll and wake-up descriptors, a log.
inline constexpr unsigned kReservedDescriptors = 32;

// The connections a process that may open `open_files` files holds at once: that less
// kReservedDescriptors, at most kMaxConnections, at least one for each event thread (the
// library gives each thread its share of the limit). When a new connection
// reaches the limit, the one idle the longest (waiting for its next request or sending its
// request slowly) is closed to make room.
unsigned ConnectionLimit(unsigned long long open_files);

// Memory for one connection's request head (request line and headers).
inline constexpr std::size_t kHeadBytes = 64 * 1024;

// The longest request target (path and query, as sent) that is routed; a longer one is
// answered 414. Real targets take a few hundred bytes.
inline constexpr std::size_t kMaxTargetBytes = 8 * 1024;

// Memory for the request bodies held at once, across all connections. A request whose
// body would pass it is answered 503 with "Retry-After: 1", its body read and dropped. A
// body is held while it arrives and while its handler runs, never while a reply is held
// back.
inline constexpr std::size_t kBodyBudgetBytes = 64u << 20;

// How long a kept-alive connection may wait for its next request, and how long a connection
// may stay silent while a request or reply is under way. A client that is still working
// pauses for milliseconds between requests, not seconds.
inline constexpr std::chrono::seconds kIdleTime{5};

// How long one request (head and body, at most the body limit) may take to arrive. Over
// loopback or a local network that takes milliseconds; a client that trickles its request in
// holds the connection for this long.
inline constexpr std::chrono::seconds kExchangeTime{10};

// Requests served on one connection before the reply says "Connection: close". High enough
// that a batch keeps its connection for a good stretch.
inline constexpr std::size_t kRequestsPerConnection = 100;

// Connections the kernel queues before they are accepted, for a burst of clients connecting
// at once.
inline constexpr int kListenBacklog = 1024;

struct HttpRequest {
  std::string method;
  std::string path;                                // percent-decoded, without the query
  std::multimap<std::string, std::string> params;  // the query's, decoded ('+' is a blank)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string remote_addr;           // numeric, as the peer's address reads
  std::vector<std::string> matches;  // the path, then the route's groups

  // The first value of a header (names in any case), empty when it is absent.
  std::string Header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // beside the content type
  std::string content_type;
  std::string body;
  // How long the reply waits before it is sent; the threads serve others meanwhile.
  std::chrono::milliseconds delay{0};

  void SetHeader(std::string name, std::string value);
  void SetContent(std::string content, std::string type);
};

// The version of the HTTP library the server runs on ("0.9.75").
std::string HttpLibraryVersion();

// The method, the percent-decoded path and the query's parameters of a request whose
// request line has `method` and `target` (as sent, before any decoding).
HttpRequest ReadTarget(std::string method, std::string_view target);

class BoundedHttpServer {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
  // Runs before routing; returns true when it has answered the request.
  using PreRouting = std::function<bool(const HttpRequest&, HttpResponse&)>;

  // The body limit: a longer body (declared or chunked) is answered 413 and the connection
  // closed. The budget of all bodies held at once, and the connections held at once (0: as
  // many as ConnectionLimit allows the process; never more, nor fewer than kEventThreads).
  explicit BoundedHttpServer(std::size_t max_body_bytes,
                             std::size_t body_budget_bytes = kBodyBudgetBytes,
                             unsigned max_connections = 0);
  ~BoundedHttpServer();  // stops the server
  BoundedHttpServer(const BoundedHttpServer&) = delete;
  BoundedHttpServer& operator=(const BoundedHttpServer&) = delete;

  // Routes, before Start. `pattern` (a RoutePattern) must match the whole decoded path;
  // the request's matches are the path, then the text of each placeholder.
  void Get(const std::string& pattern, Handler handler);
  void Post(const std::string& pattern, Handler handler);
  void SetPreRouting(PreRouting pre_routing);
  // Called after each answer, on the thread that answered.
  using Logger = std::function<void(const HttpRequest&, const HttpResponse&)>;
  void SetLogger(Logger logger);
  // Answers a request whose handler threw.
  void SetExceptionHandler(Handler on_exception);

  // Binds `host`:`port` (0: any free port) and starts serving; returns the bound port, or -1
  // when the address cannot be bound.
  int Start(const std::string& host, int port);
  // Stops accepting, sends the replies held back, closes every connection and joins the
  // threads. Idempotent.
  void Stop();

  // Answers a request as its connection does once the request is read: the pre-routing
  // check, then the first route that matches. No connection is involved, and the bounds on
  // a request's size, which the connection applies while reading it, are not checked.
  HttpResponse Answer(HttpRequest request) const;

  // The connections held at once, after Start.
  unsigned connection_limit() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace consulta::sim
