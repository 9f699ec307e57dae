// The simulator's HTTP server, in-process on an ephemeral loopback port.
#include "sim_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
    res = chunked.Post(
        kPath,
        [&body](std::size_t offset, httplib::DataSink& sink) {
          const std::size_t piece = std::min<std::size_t>(64 * 1024, body.size() - offset);
          sink.write(body.data() + offset, piece);
          if (offset + piece == body.size()) sink.done();
          return true;
        },
        "text/xml");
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

}  // namespace
}  // namespace consulta::sim
