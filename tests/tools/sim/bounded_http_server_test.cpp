// The simulator's HTTP server under hostile requests: route matching on paths of any
// length, the bound on a request target, the budget of request bodies, the connection limit
// and a malformed length. In-process, on an ephemeral loopback port.
#include "bounded_http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "route_pattern.h"
#include "sim_server.h"
#include "test_clients.h"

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
    RawConnection client(server.port());
    client.Send("GET " + prefix + std::string(27'000, 'A') +
                " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(StatusOf(client.Receive()), 414) << prefix;
  }
  // At the bound the target is routed: no token, so 401.
  const std::string prefix = "/preco/v1/nacional/";
  RawConnection client(server.port());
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

// A server with a 1 MiB body limit and a 1 MiB budget, whose routes answer the size of the
// body they received: "/size" at once, "/size-later" after three seconds.
class BodyBudgetTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kBody = 800 * 1024;

  void SetUp() override {
    const auto answer_size = [](const HttpRequest& req, HttpResponse& res) {
      res.SetContent(std::to_string(req.body.size()), "text/plain");
    };
    server_.Post("/size", answer_size);
    server_.Post("/size-later", [answer_size](const HttpRequest& req, HttpResponse& res) {
      answer_size(req, res);
      res.delay = milliseconds(3000);
    });
    port_ = server_.Start("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
  }

  // Sends a POST declaring a body of kBody bytes, `sent` of them, on `connection`, and
  // gives the server time to read them (loopback: microseconds).
  void SendBody(RawConnection& connection, const std::string& path, std::size_t sent) {
    connection.Send("POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                    "Content-Length: " + std::to_string(kBody) + "\r\n\r\n" +
                    std::string(sent, 'b'));
    std::this_thread::sleep_for(milliseconds(300));
  }

  BoundedHttpServer server_{1 << 20, 1 << 20};
  int port_ = 0;
};

TEST_F(BodyBudgetTest, BodiesInFlightShareOneBudgetAndPastItGet503) {
  // One client holds most of the budget with a body not yet complete...
  RawConnection holding(port_);
  SendBody(holding, "/size", kBody - 1);
  // ...so another's body finds no room: 503 with a time to come back, its body dropped.
  httplib::Client other("127.0.0.1", port_);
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
  RawConnection again(port_);
  SendBody(again, "/size", kBody - 1);
  res = PostInChunks(other, "/size", std::string(kBody, 'c'), "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
}

TEST_F(BodyBudgetTest, AReplyHeldBackKeepsNoRequestBody) {
  // A whole body whose reply waits three seconds: its room is free while the reply waits.
  RawConnection held(port_);
  SendBody(held, "/size-later", kBody);
  httplib::Client other("127.0.0.1", port_);
  const auto res = other.Post("/size", std::string(kBody, 'o'), "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const std::string reply = held.Receive(milliseconds(10'000));
  EXPECT_EQ(StatusOf(reply), 200);
  EXPECT_EQ(reply.substr(reply.size() - 6), std::to_string(kBody));
}

TEST(BoundedHttpServer, TheConnectionLimitFollowsTheFilesTheProcessMayOpen) {
  const struct {
    unsigned long long open_files;
    unsigned limit;
  } cases[] = {
      {0, kEventThreads},
      {kReservedDescriptors, kEventThreads},
      {kReservedDescriptors + 1, kEventThreads},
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
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (unsigned i = 0; i + 1 < kLimit; ++i) {
    idle.push_back(std::make_unique<RawConnection>(port));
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
  RawConnection client(server.port());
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
