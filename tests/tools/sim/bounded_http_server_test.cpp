// The simulator's HTTP server under hostile requests: route matching on paths of any
// length, the bound on a request target, the budget of request bodies, the connection limit
// and a malformed length. In-process, on an ephemeral loopback port.
#include "bounded_http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "route_pattern.h"
#include "sim_server.h"

namespace consulta::sim {
namespace {

using std::chrono::milliseconds;

TEST(RoutePattern, MatchesLiteralTextAndPlaceholderRuns) {
  const struct {
    const char* pattern;
    const char* path;
    std::vector<std::string> taken;  // empty with `matches` false: no match
    bool matches;
  } cases[] = {
      {"/calculador/CalcPrecoPrazo.asmx", "/calculador/CalcPrecoPrazo.asmx", {}, true},
      {"/calculador/CalcPrecoPrazo.asmx", "/calculador/CalcPrecoPrazoXasmx", {}, false},
      {"/calculador/CalcPrecoPrazo.asmx", "/calculador/CalcPrecoPrazo.asmx/", {}, false},
      {"/preco/v1/nacional/{alnum}", "/preco/v1/nacional/03220", {"03220"}, true},
      {"/preco/v1/nacional/{alnum}", "/preco/v1/nacional/SEDEX10", {"SEDEX10"}, true},
      {"/preco/v1/nacional/{alnum}", "/preco/v1/nacional/", {}, false},
      {"/preco/v1/nacional/{alnum}", "/preco/v1/nacional/03220/", {}, false},
      {"/preco/v1/nacional/{alnum}", "/preco/v1/nacional/032-20", {}, false},
      {"/preco/v1/nacional/{alnum}", "/preco/v1/nacional/0322\xc3\xa9", {}, false},
      {"/preco/v1/nacional/?", "/preco/v1/nacional", {}, true},
      {"/preco/v1/nacional/?", "/preco/v1/nacional/", {}, true},
      {"/preco/v1/nacional/?", "/preco/v1/nacional//", {}, false},
      {"/e/{digits}/c/{digits}/s", "/e/12/c/345/s", {"12", "345"}, true},
      {"/e/{digits}/c/{digits}/s", "/e/12/c/3a5/s", {}, false},
      {"/e/{digits}/c/{digits}/s", "/e//c/3/s", {}, false},
      {"/e/{digits}/c/{digits}/s", "/e/1/c/2/s/", {}, false},
      {"/e/{digits}x", "/e/12x", {"12"}, true},
  };
  for (const auto& c : cases) {
    const auto taken = RoutePattern(c.pattern).Match(c.path);
    EXPECT_EQ(taken.has_value(), c.matches) << c.pattern << " on " << c.path;
    if (taken) {
      EXPECT_EQ(*taken, c.taken) << c.pattern << " on " << c.path;
    }
  }
}

TEST(RoutePattern, MatchesPathsOfAnyLengthInOnePass) {
  // A product code of megabytes: one scan, no recursion that could run out of stack.
  for (const std::size_t length : {27'000u, 1u << 20, 16u << 20}) {
    const std::string code(length, 'A');
    const auto taken =
        RoutePattern("/preco/v1/nacional/{alnum}").Match("/preco/v1/nacional/" + code);
    ASSERT_TRUE(taken) << length;
    EXPECT_EQ(taken->at(0).size(), length);
    EXPECT_FALSE(
        RoutePattern("/preco/v1/nacional/{alnum}").Match("/preco/v1/nacional/" + code + "/"));
  }
}

TEST(RoutePattern, RefusesPatternsItCannotMatchInOnePass) {
  for (const char* pattern :
       {"/a/{alnum}{digits}", "/a/{alnum}b", "/a/{digits}9", "/a/{word}", "/a/{alnum", "/a/}"})
    EXPECT_THROW(RoutePattern{pattern}, std::invalid_argument) << pattern;
}

// A plain TCP connection to the server, for requests no HTTP library sends.
class Socket {
 public:
  explicit Socket(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect");
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  void Send(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += std::size_t(n);
    }
  }
  // Everything the server sends until it closes the connection or stays silent for `quiet`.
  std::string Receive(milliseconds quiet = milliseconds(3000)) {
    std::string received;
    char buffer[65536];
    for (;;) {
      pollfd fd{fd_, POLLIN, 0};
      if (::poll(&fd, 1, int(quiet.count())) <= 0) return received;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return received;
      received.append(buffer, std::size_t(n));
    }
  }
  // Whether the server closes the connection within `wait`, reading what comes before.
  bool ClosedWithin(milliseconds wait) {
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
      pollfd fd{fd_, POLLIN, 0};
      if (::poll(&fd, 1, int(std::max<long long>(0, left.count()))) <= 0) return false;
      if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    }
  }

 private:
  int fd_;
};

int StatusOf(const std::string& reply) {
  return reply.size() >= 12 && reply.compare(0, 9, "HTTP/1.1 ") == 0 ? std::stoi(reply.substr(9, 3))
                                                                     : -1;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(BoundedHttpServer, ALongTargetIsAnswered414BeforeAnyRouteSeesIt) {
  SimServer server({});
  server.Start();
  // A product code of 27,000 characters under each route that takes one (and a SOAP path
  // with a long query): 414, and the server goes on serving.
  for (const std::string prefix :
       {"/preco/v1/nacional/", "/prazo/v1/nacional/", "/preco/v1/servicos-adicionais/",
        "/calculador/CalcPrecoPrazo.asmx?WSDL&x="}) {
    Socket client(server.port());
    client.Send("GET " + prefix + std::string(27'000, 'A') +
                " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(StatusOf(client.Receive()), 414) << prefix;
  }
  // At the bound the target is routed: no token, so 401.
  const std::string prefix = "/preco/v1/nacional/";
  Socket client(server.port());
  client.Send("GET " + prefix + std::string(kMaxTargetBytes - prefix.size(), 'A') +
              " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusOf(client.Receive()), 401);
  const auto description =
      httplib::Client("127.0.0.1", server.port()).Get("/calculador/CalcPrecoPrazo.asmx?WSDL");
  ASSERT_TRUE(description);
  EXPECT_EQ(description->status, 200);
}

TEST(BoundedHttpServer, RoutingTakesPathsOfAnyLengthBothSides) {
  // What no connection lets through, handed to the routing itself: a megabyte of path under
  // each route, REST and SOAP.
  SimServer server({});
  for (const std::string prefix :
       {"/preco/v1/nacional/", "/prazo/v1/nacional/", "/preco/v1/servicos-adicionais/",
        "/meucontrato/v1/empresas/1/contratos/2/cartoes/", "/calculador/CalcPrecoPrazo.asmx"}) {
    for (const char* method : {"GET", "POST"}) {
      HttpRequest request;
      request.method = method;
      request.path = prefix + std::string(1 << 20, '7');
      const HttpResponse response = server.Answer(std::move(request));
      EXPECT_TRUE(response.status == 401 || response.status == 404)
          << method << " " << prefix << ": " << response.status;
    }
  }
}

// A server with one route that answers the size of the body it received, after `delay`.
std::unique_ptr<BoundedHttpServer> SizeServer(std::size_t max_body, std::size_t budget,
                                              milliseconds delay = milliseconds(0)) {
  auto server = std::make_unique<BoundedHttpServer>(max_body, budget);
  const auto answer_size = [delay](const HttpRequest& req, HttpResponse& res) {
    res.SetContent(std::to_string(req.body.size()), "text/plain");
    res.delay = delay;
  };
  server->Post("/size", answer_size);
  server->Post("/size-later", [answer_size](const HttpRequest& req, HttpResponse& res) {
    answer_size(req, res);
    res.delay = milliseconds(3000);
  });
  return server;
}

std::string PostHead(const std::string& path, std::size_t length) {
  return "POST " + path +
         " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + std::to_string(length) +
         "\r\n\r\n";
}

// Time for the server to read what was sent on another connection (loopback: microseconds).
void LetTheServerRead() { std::this_thread::sleep_for(milliseconds(300)); }

TEST(BoundedHttpServer, BodiesInFlightShareOneBudgetAndPastItGet503) {
  constexpr std::size_t kBody = 800 * 1024;
  auto server = SizeServer(1 << 20, 1 << 20);
  const int port = server->Start("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  // One client holds most of the budget with a body not yet complete...
  Socket holding(port);
  holding.Send(PostHead("/size", kBody) + std::string(kBody - 1, 'b'));
  LetTheServerRead();
  // ...so another's body finds no room: 503 with a time to come back, its body dropped.
  httplib::Client other("127.0.0.1", port);
  auto res = other.Post("/size", std::string(kBody, 'o'), "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_EQ(res->get_header_value("Retry-After"), "1");
  // The first body ends whole; its room goes back, and the other comes in.
  holding.Send("b");
  const std::string reply = holding.Receive(milliseconds(2000));
  EXPECT_EQ(StatusOf(reply), 200);
  EXPECT_EQ(reply.substr(reply.size() - 6), std::to_string(kBody));
  res = other.Post("/size", std::string(kBody, 'o'), "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, std::to_string(kBody));
  // A chunked body declares no length: it is held to the budget as it arrives.
  Socket again(port);
  again.Send(PostHead("/size", kBody) + std::string(kBody - 1, 'b'));
  LetTheServerRead();
  const std::string body(kBody, 'c');
  res = other.Post(
      "/size",
      [&body](std::size_t offset, httplib::DataSink& sink) {
        const std::size_t piece = std::min<std::size_t>(64 * 1024, body.size() - offset);
        sink.write(body.data() + offset, piece);
        if (offset + piece == body.size()) sink.done();
        return true;
      },
      "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  server->Stop();
}

TEST(BoundedHttpServer, AReplyHeldBackKeepsNoRequestBody) {
  constexpr std::size_t kBody = 800 * 1024;
  auto server = SizeServer(1 << 20, 1 << 20);
  const int port = server->Start("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  // A whole body whose reply waits three seconds: its room is free while the reply waits.
  Socket held(port);
  held.Send(PostHead("/size-later", kBody) + std::string(kBody, 'h'));
  LetTheServerRead();
  httplib::Client other("127.0.0.1", port);
  const auto res = other.Post("/size", std::string(kBody, 'o'), "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const std::string reply = held.Receive(milliseconds(10'000));
  EXPECT_EQ(StatusOf(reply), 200);
  EXPECT_EQ(reply.substr(reply.size() - 6), std::to_string(kBody));
  server->Stop();
}

TEST(BoundedHttpServer, TheConnectionLimitFollowsTheFilesTheProcessMayOpen) {
  const struct {
    unsigned long long open_files;
    unsigned limit;
  } cases[] = {
      {0, 1},
      {kReservedDescriptors, 1},
      {kReservedDescriptors + 1, 1},
      {64, 32},
      {1024, 992},
      {kMaxConnections + kReservedDescriptors, kMaxConnections},
      {1ull << 40, kMaxConnections},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionLimit(c.open_files), c.limit) << c.open_files;
}

TEST(BoundedHttpServer, AtTheConnectionLimitTheConnectionIdleTheLongestMakesRoom) {
  constexpr unsigned kLimit = 8;
  BoundedHttpServer server(1024, 1 << 20, kLimit);
  server.Post("/size", [](const HttpRequest& req, HttpResponse& res) {
    res.SetContent(std::to_string(req.body.size()), "text/plain");
  });
  const int port = server.Start("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  EXPECT_EQ(server.connection_limit(), kLimit);
  // One place short of the limit, the oldest first.
  std::vector<std::unique_ptr<Socket>> idle;
  for (unsigned i = 0; i + 1 < kLimit; ++i) {
    idle.push_back(std::make_unique<Socket>(port));
    std::this_thread::sleep_for(milliseconds(30));
  }
  // A sound request takes the last place: the oldest idle connection is closed for it,
  // long before its idle time would end.
  httplib::Client sound("127.0.0.1", port);
  sound.set_read_timeout(30, 0);
  const auto res = sound.Post("/size", "12345", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "5");
  EXPECT_TRUE(idle.front()->ClosedWithin(milliseconds(2000)));
  for (std::size_t i = 1; i < idle.size(); ++i)
    EXPECT_FALSE(idle[i]->ClosedWithin(milliseconds(0))) << i;
  server.Stop();
}

TEST(BoundedHttpServer, ANegativeContentLengthIsAnsweredByTheLibraryItself) {
  // The library refuses a request declaring "Content-Length: -1" before the server's code
  // runs, and closes the connection. libmicrohttpd 0.9.75 writes the status line and
  // headers of that answer twice: a client that reads the first head and the body it
  // announces takes the second head for the body.
  SimServer server({});
  server.Start();
  Socket client(server.port());
  client.Send(
      "POST /calculador/CalcPrecoPrazo.asmx HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n");
  const std::string reply = client.Receive();
  EXPECT_EQ(StatusOf(reply), 400) << reply;
  EXPECT_TRUE(client.ClosedWithin(milliseconds(0)));
  const std::size_t head_end = reply.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos) << reply;
  const std::string after_head = reply.substr(head_end + 4);
  if (HttpLibraryVersion() == "0.9.75") {
    EXPECT_EQ(after_head.substr(0, head_end + 4), reply.substr(0, head_end + 4)) << reply;
    EXPECT_EQ(Occurrences(reply, "HTTP/1.1 400 Bad Request\r\n"), 2u) << reply;
  }
  EXPECT_NE(reply.find("Content-Length"), std::string::npos) << reply;
  // Nothing of it stays: the server goes on serving.
  const auto description =
      httplib::Client("127.0.0.1", server.port()).Get("/calculador/CalcPrecoPrazo.asmx?WSDL");
  ASSERT_TRUE(description);
  EXPECT_EQ(description->status, 200);
}

}  // namespace
}  // namespace consulta::sim
