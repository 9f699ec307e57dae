// The simulator's HTTP server, in-process on an ephemeral loopback port.
#include "sim_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bounded_http_server.h"
#include "test_clients.h"
#include "wsdl_writer.h"

namespace consulta::sim {
namespace {

constexpr const char* kPath = "/calculador/CalcPrecoPrazo.asmx";

std::string DefaultRequest(std::string_view weight = "1") {
  return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
         "<CalcPrecoPrazo xmlns=\"http://tempuri.org/\"><nCdEmpresa/><sDsSenha/>"
         "<nCdServico>40010</nCdServico><sCepOrigem>12420010</sCepOrigem>"
         "<sCepDestino>11420010</sCepDestino><nVlPeso>" +
         std::string(weight) +
         "</nVlPeso><nCdFormato>1</nCdFormato><nVlComprimento>80</nVlComprimento>"
         "<nVlAltura>20</nVlAltura><nVlLargura>15</nVlLargura><nVlDiametro>79</nVlDiametro>"
         "<sCdMaoPropria>N</sCdMaoPropria><nVlValorDeclarado>0</nVlValorDeclarado>"
         "<sCdAvisoRecebimento>N</sCdAvisoRecebimento></CalcPrecoPrazo></SOAP-ENV:Body>"
         "</SOAP-ENV:Envelope>";
}

TEST(SimServer, ServesItsDescriptionWithItsOwnAddress) {
  SimServer server({});
  server.Start();
  EXPECT_EQ(server.BaseUrl(), "http://127.0.0.1:" + std::to_string(server.port()));
  httplib::Client client("127.0.0.1", server.port());
  for (const char* query : {"?WSDL", "?wsdl"}) {
    const auto res = client.Get(std::string(kPath) + query);
    ASSERT_TRUE(res) << query;
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(res->body, DescriptionDocument(server.BaseUrl() + kPath));
  }
  const auto page = client.Get(kPath);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find(server.DescriptionUrl()), std::string::npos);
  const auto other = client.Get("/calculador/Outro.asmx?WSDL");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
}

TEST(SimServer, AnswersPostsAndFaults) {
  SimServer server({});
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
  const httplib::Headers action{{"SOAPAction", "\"http://tempuri.org/CalcPrecoPrazo\""}};
  auto res = client.Post(kPath, action, DefaultRequest(), "text/xml; charset=utf-8");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("<Valor>23,75</Valor>"), std::string::npos);

  res = client.Post(kPath, "<not-soap/>", "text/xml");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_NE(res->body.find("<faultcode>soap:Client</faultcode>"), std::string::npos);
}

TEST(SimServer, ServesTheRestRoutesOfTheContractAndItsAddOnsAndLimitsTokenRequests) {
  SimServer server({});
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
  const httplib::Headers basic{{"Authorization", "Basic c2ltOnNpbS1jb2RpZ28="}};
  const std::string body = R"({"numero":"0000000000"})";
  auto token = client.Post("/token/v1/autentica/cartaopostagem", basic, body, "application/json");
  ASSERT_TRUE(token);
  ASSERT_EQ(token->status, 201);
  const std::string marker = "\"token\":\"";
  const auto start = token->body.find(marker) + marker.size();
  const httplib::Headers bearer{
      {"Authorization",
       "Bearer " + token->body.substr(start, token->body.find('"', start) - start)}};
  auto services = client.Get(
      "/meucontrato/v1/empresas/00000000000000/contratos/9912345678/cartoes/0000000000/"
      "servicos?page=0&size=500",
      bearer);
  ASSERT_TRUE(services);
  EXPECT_EQ(services->status, 200);
  EXPECT_NE(services->body.find("\"03220\""), std::string::npos);
  auto add_ons = client.Get("/preco/v1/servicos-adicionais/03247", bearer);
  ASSERT_TRUE(add_ons);
  EXPECT_EQ(add_ons->status, 200);
  EXPECT_NE(add_ons->body.find("\"sgIndicador\":\"O\""), std::string::npos);
  // A percent-encoding that decodes to no UTF-8 is the client's fault, told in the API's
  // shape, with nothing of the server's insides in a header.
  auto bad = client.Get("/preco/v1/nacional/03220?cepOrigem=%FF&cepDestino=11420010", bearer);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_NE(bad->body.find("\"msgs\""), std::string::npos);
  EXPECT_FALSE(bad->has_header("EXCEPTION_WHAT"));

  // Three token requests a second: within the same second, a few more meet a 429.
  int refused = 0;
  for (int i = 0; i < 6 && refused == 0; ++i) {
    auto again = client.Post("/token/v1/autentica/cartaopostagem", basic, body, "application/json");
    ASSERT_TRUE(again);
    if (again->status == 429) {
      ++refused;
      EXPECT_EQ(again->get_header_value("Retry-After"), "1");
    }
  }
  EXPECT_EQ(refused, 1);
}

// The control routes from this machine: a switch takes "0" or "1" only, revocation any
// body; they answer while the server is unavailable.
TEST(SimServer, ControlRoutesTakeTheirBodiesAndAnswerWhileUnavailable) {
  SimServer server({});
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
  const struct {
    std::string_view path;
    const char* body;
    int status;
  } cases[] = {
      {kUnavailablePath, "1", 200},  {kRefuseTokensPath, "1", 200},  {kRevokeTokensPath, "", 200},
      {kRefuseTokensPath, "2", 400}, {kUnavailablePath, "yes", 400}, {kRefuseTokensPath, "0", 200},
      {kUnavailablePath, "0", 200},
  };
  for (const auto& c : cases) {
    const auto answer = client.Post(std::string(c.path), c.body, "text/plain");
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path << " " << c.body;
  }
  const auto token = client.Post("/token/v1/autentica/cartaopostagem",
                                 {{"Authorization", "Basic c2ltOnNpbS1jb2RpZ28="}},
                                 R"({"numero":"0000000000"})", "application/json");
  ASSERT_TRUE(token);
  EXPECT_EQ(token->status, 201);
  EXPECT_EQ(server.TokenRequests(), 1u);
}

TEST(SimServer, LatencyDelaysEachSoapAnswer) {
  ServerOptions options;
  options.latency_ms = 150;
  SimServer server(options);
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
  auto elapsed_ms = [](auto&& request) {
    const auto start = std::chrono::steady_clock::now();
    auto res = request();
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(res && res->status == 200);
    return std::chrono::duration_cast<std::chrono::milliseconds>(spent).count();
  };
  EXPECT_GE(elapsed_ms([&] { return client.Post(kPath, DefaultRequest(), "text/xml"); }), 150);
  // Only a lower bound is checked: a loaded machine may take longer for anything.
  EXPECT_GE(elapsed_ms([&] { return client.Post(kPath, DefaultRequest("2"), "text/xml"); }), 150);
}

TEST(SimServer, RequestBodiesAreLimitedToOneMebibyte) {
  SimServer server({});
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
  // Blanks after the document element are allowed: a request of exactly 1 MiB passes.
  std::string request = DefaultRequest();
  request.append(kMaxRequestBytes - request.size(), ' ');
  auto res = client.Post(kPath, request, "text/xml");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  request.push_back(' ');
  res = client.Post(kPath, request, "text/xml");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);

  // A chunked body declares no length: the limit holds for it all the same.
  for (const std::size_t size : {kMaxRequestBytes, kMaxRequestBytes + 1}) {
    const std::string body = DefaultRequest() + std::string(size - DefaultRequest().size(), ' ');
    httplib::Client chunked("127.0.0.1", server.port());
    res = PostInChunks(chunked, kPath, body, "text/xml");
    ASSERT_TRUE(res) << size;
    EXPECT_EQ(res->status, size > kMaxRequestBytes ? 413 : 200) << size;
  }
}

TEST(SimServer, ServesClientsConcurrently) {
  SimServer server({});
  server.Start();
  constexpr int kClients = 8;
  constexpr int kRequests = 25;
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_keep_alive(c % 2 == 0);
      client.set_tcp_nodelay(true);
      for (int i = 0; i < kRequests; ++i) {
        // 1 to 3 kg alternately: 23,75 26,65... each reply must match its own request.
        const int kg = 1 + (c + i) % 3;
        const auto res = client.Post(kPath, DefaultRequest(std::to_string(kg)), "text/xml");
        const char* expected[] = {"<Valor>23,75</Valor>", "<Valor>27,15</Valor>",
                                  "<Valor>30,55</Valor>"};
        if (res && res->status == 200 && res->body.find(expected[kg - 1]) != std::string::npos)
          ++answered;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered.load(), kClients * kRequests);
}

TEST(SimServer, StopsWhileAClientKeepsItsConnection) {
  SimServer server({});
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get(std::string(kPath) + "?WSDL"));
  server.Stop();
  server.Stop();  // idempotent
  const auto res = httplib::Client("127.0.0.1", server.port()).Get(kPath);
  EXPECT_FALSE(res);
}

TEST(SimServer, AddressInTheDescriptionAsTheClientSeesIt) {
  const struct {
    const char* bound;
    const char* host_header;
    const char* base;
  } cases[] = {
      {"127.0.0.1", "evil.example:80", "http://127.0.0.1:8531"},  // bound address wins
      {"::1", "", "http://[::1]:8531"},
      {"0.0.0.0", "precos.lan:8531", "http://precos.lan:8531"},
      {"::", "[fd00::1]:8531", "http://[fd00::1]:8531"},
      {"0.0.0.0", "", "http://127.0.0.1:8531"},
      {"0.0.0.0", "a\"><x", "http://127.0.0.1:8531"},
      {"0.0.0.0", "host/path", "http://127.0.0.1:8531"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BaseUrlSeenByClient(c.bound, 8531, c.host_header), c.base)
        << c.bound << " " << c.host_header;
}

TEST(SimServer, ABusyPortIsReportedClearly) {
  SimServer first({});
  first.Start();
  SimServer second({"127.0.0.1", first.port()});
  try {
    second.Start();
    FAIL() << "the second server bound a busy port";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot listen on 127.0.0.1:" + std::to_string(first.port()) +
                                         " (port in use or address not available)");
  }
}

// A sound query on a fresh connection, and how long its answer took.
struct TimedQuery {
  httplib::Result res;
  std::chrono::steady_clock::duration elapsed;
};

TimedQuery SoundQuery(int port) {
  httplib::Client sound("127.0.0.1", port);
  sound.set_read_timeout(30, 0);
  const auto start = std::chrono::steady_clock::now();
  auto res = sound.Post(kPath, DefaultRequest(), "text/xml");
  return {std::move(res), std::chrono::steady_clock::now() - start};
}

// `bound` is generous, for a shared and loaded machine; bench/sim_fairness.py measures the
// real figure.
void ExpectAnsweredWithin(const TimedQuery& query, std::chrono::seconds bound) {
  ASSERT_TRUE(query.res);
  EXPECT_EQ(query.res->status, 200);
  EXPECT_LT(query.elapsed, bound)
      << std::chrono::duration_cast<std::chrono::milliseconds>(query.elapsed).count() << " ms";
}

constexpr char kSlowHead[] = "POST /calculador/CalcPrecoPrazo.asmx HTTP/1.1\r\nHost: x\r\nX-Slow: ";

TEST(SimServerUnderLoad, ASoundQueryIsAnsweredWhileSlowIdleAndBusyConnectionsAreOpen) {
  constexpr int kIdle = 32;
  constexpr int kSlow = 32;
  constexpr int kBusy = 8;
  SimServer server({});
  server.Start();

  std::vector<std::unique_ptr<RawConnection>> idle;
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<RawConnection>(server.port()));
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.port()));
    slow.back()->Send(kSlowHead);
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // The slow clients send one more byte of their head every half second.
  threads.emplace_back([&] {
    for (int round = 0; round < 60 && !stop; ++round) {
      for (auto& connection : slow) connection->Send("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  // Busy batch clients: request after request on kept-alive connections.
  std::atomic<int> busy_answers{0};
  for (int c = 0; c < kBusy; ++c) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_keep_alive(true);
      for (int i = 0; i < 100000 && !stop; ++i)
        if (client.Post(kPath, DefaultRequest(), "text/xml")) ++busy_answers;
    });
  }
  while (busy_answers < kBusy * 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  const TimedQuery query = SoundQuery(server.port());
  stop = true;
  for (auto& t : threads) t.join();

  ExpectAnsweredWithin(query, std::chrono::seconds(5));
  for (const auto& connection : idle) EXPECT_TRUE(connection->connected());
}

TEST(SimServerUnderLoad, ACrowdOfIdleConnectionsDoesNotHoldUpASoundQuery) {
  // Far more idle connections than a server with a thread per connection has threads: each
  // would hold one for the idle time, and the query would wait for several rounds of them.
  constexpr int kCrowd = 400;
  SimServer server({});
  server.Start();
  std::vector<std::unique_ptr<RawConnection>> crowd;
  for (int i = 0; i < kCrowd; ++i) crowd.push_back(std::make_unique<RawConnection>(server.port()));
  ExpectAnsweredWithin(SoundQuery(server.port()), std::chrono::seconds(4));
  for (const auto& connection : crowd) EXPECT_TRUE(connection->connected());
}

TEST(SimServerUnderLoad, HeldBackAnswersLeaveTheServerFreeForOthers) {
  // More delayed answers in flight than the server has threads: none of them holds one.
  constexpr int kDelayed = 4 * static_cast<int>(kEventThreads);
  ServerOptions options;
  options.latency_ms = 3000;
  SimServer server(options);
  server.Start();
  std::atomic<int> delayed_done{0};
  std::atomic<int> delayed_ok{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kDelayed; ++i) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_read_timeout(30, 0);
      const auto res = client.Post(kPath, DefaultRequest(), "text/xml");
      if (res && res->status == 200 && res->body.find("<Valor>23,75</Valor>") != std::string::npos)
        ++delayed_ok;
      ++delayed_done;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The description is no SOAP answer: it is not held back, and nothing stands in its way.
  const auto description = httplib::Client("127.0.0.1", server.port()).Get(kPath);
  const int done_before = delayed_done.load();
  for (auto& t : clients) t.join();
  ASSERT_TRUE(description);
  EXPECT_EQ(description->status, 200);
  EXPECT_EQ(done_before, 0) << "a delayed answer came before the description";
  EXPECT_EQ(delayed_ok.load(), kDelayed);
}

TEST(SimServerUnderLoad, IdleAndTricklingConnectionsAreClosed) {
  SimServer server({});
  server.Start();
  RawConnection idle(server.port());
  RawConnection trickling(server.port());
  trickling.Send(kSlowHead);
  const auto start = std::chrono::steady_clock::now();
  const auto give_up = start + kExchangeTime + kIdleTime + std::chrono::seconds(5);
  std::chrono::steady_clock::duration idle_closed{}, trickle_closed{};
  while (std::chrono::steady_clock::now() < give_up &&
         (idle_closed.count() == 0 || trickle_closed.count() == 0)) {
    trickling.Send("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const auto now = std::chrono::steady_clock::now() - start;
    if (idle_closed.count() == 0 && idle.ClosedByServer()) idle_closed = now;
    if (trickle_closed.count() == 0 && trickling.ClosedByServer()) trickle_closed = now;
  }
  EXPECT_NE(idle_closed.count(), 0) << "the idle connection stayed open";
  EXPECT_NE(trickle_closed.count(), 0) << "the trickling connection stayed open";
  EXPECT_LE(idle_closed, kIdleTime + std::chrono::seconds(2));
  EXPECT_LE(trickle_closed, kExchangeTime + std::chrono::seconds(2));
}

TEST(SimServerUnderLoad, AKeptAliveConnectionServesItsBudgetThenClosesFirst) {
  SimServer server({});
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
  client.set_keep_alive(true);
  for (std::size_t i = 1; i <= kRequestsPerConnection + 1; ++i) {
    const auto res = client.Get(kPath);
    ASSERT_TRUE(res) << i;
    // The last reply of the budget says so; the client then reconnects.
    EXPECT_EQ(res->get_header_value("Connection") == "close", i == kRequestsPerConnection) << i;
  }
}

TEST(SimServer, ARangeHeaderIsIgnored) {
  SimServer server({});
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
  std::string ranges = "bytes=0-";
  for (int i = 1; i < 2000; ++i) ranges += ",0-";
  for (const std::string& range : {ranges, std::string("bytes=0-9")}) {
    const auto res = client.Get(std::string(kPath) + "?WSDL", {{"Range", range}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, DescriptionDocument(server.BaseUrl() + kPath));
  }
}

}  // namespace
}  // namespace consulta::sim
