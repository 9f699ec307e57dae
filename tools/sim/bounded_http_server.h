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
// Routes are matched as regular expressions on the decoded path; HEAD is answered as GET
// without the body. Range requests are not honoured: every reply is the whole resource.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace consulta::sim {

// Threads that run the event loops and the handlers. Handlers answer in well under a
// millisecond and never sleep, so a few are plenty for thousands of connections.
inline constexpr unsigned kEventThreads = 4;

// Connections open at once; more are closed as soon as they are accepted. Each costs a
// file descriptor and its head buffer (kHeadBytes), not a thread.
inline constexpr unsigned kMaxConnections = 8192;

// Memory for one connection's request head (request line and headers).
inline constexpr std::size_t kHeadBytes = 64 * 1024;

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

class BoundedHttpServer {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
  // Runs before routing; returns true when it has answered the request.
  using PreRouting = std::function<bool(const HttpRequest&, HttpResponse&)>;

  // The body limit: a longer body (declared or chunked) is answered 413 and the connection
  // closed.
  explicit BoundedHttpServer(std::size_t max_body_bytes);
  ~BoundedHttpServer();  // stops the server
  BoundedHttpServer(const BoundedHttpServer&) = delete;
  BoundedHttpServer& operator=(const BoundedHttpServer&) = delete;

  // Routes, before Start. `pattern` must match the whole decoded path.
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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace consulta::sim
