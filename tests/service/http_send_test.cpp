// The HTTP client's generic request: every status as data, header lines checked before
// sending, the kept-alive connection reused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "consulta/errors.h"
#include "http/http_client.h"
#include "raw_http_server.h"

namespace consulta {
namespace {

using testing::RawHttpServer;
using testing::RawRequest;
using testing::RawResponse;

TEST(HttpSend, EveryStatusComesBackAsDataWithItsHeaders) {
  RawHttpServer server([](const RawRequest& request) -> std::optional<std::string> {
    if (request.RequestLine().find("/missing") != std::string::npos)
      return RawResponse(404, "Not Found", "application/json", R"({"msgs":["x"]})",
                         "X-Trace: a\r\nretry-after: 3\r\n");
    if (request.RequestLine().find("/broken") != std::string::npos)
      return RawResponse(502, "Bad Gateway", "text/html", "<html/>");
    return RawResponse(200, "OK", "application/json", "{\"echo\":\"" + request.body + "\"}");
  });
  HttpClient client;
  HttpRequest get;
  get.url = server.url("/missing");
  const HttpResponse missing = client.Send(get);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.reason, "Not Found");
  EXPECT_EQ(missing.body, R"({"msgs":["x"]})");
  ASSERT_NE(missing.Header("Retry-After"), nullptr);
  EXPECT_EQ(*missing.Header("Retry-After"), "3");
  EXPECT_EQ(*missing.Header("content-type"), "application/json");
  EXPECT_EQ(missing.Header("X-Absent"), nullptr);

  get.url = server.url("/broken");
  EXPECT_EQ(client.Send(get).status, 502);

  HttpRequest post;
  post.method = "POST";
  post.url = server.url("/echo");
  post.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}};
  post.body = "payload";
  const HttpResponse echoed = client.Send(post);
  EXPECT_EQ(echoed.status, 200);
  EXPECT_EQ(echoed.body, R"({"echo":"payload"})");

  // One kept-alive connection for the three requests, and the headers as given.
  EXPECT_EQ(server.connections(), 1);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].RequestLine(), "GET /missing HTTP/1.1");
  EXPECT_EQ(requests[2].RequestLine(), "POST /echo HTTP/1.1");
  EXPECT_THAT(requests[2].HeaderLines(), ::testing::Contains("Authorization: Bearer t"));
  EXPECT_THAT(requests[2].HeaderLines(),
              ::testing::Not(::testing::Contains(::testing::StartsWith("Expect:"))));
}

TEST(HttpSend, HeaderLinesWithControlCharactersAreRefusedBeforeSending) {
  RawHttpServer server([](const RawRequest&) -> std::optional<std::string> {
    return RawResponse(200, "OK", "application/json", "{}");
  });
  HttpClient client;
  const HttpHeader unsafe[] = {{"Authorization", "Bearer t\r\nX-Injected: 1"},
                               {"X-A", std::string("a\0b", 3)},
                               {"X-A", "a\nb"},
                               {"X-A\r\nX-B", "v"},
                               {"", "v"},
                               {"X:A", "v"},
                               {"X-A", "a\x7f"}};
  for (const auto& header : unsafe) {
    HttpRequest request;
    request.url = server.url("/");
    request.headers = {header};
    try {
      client.Send(request);
      ADD_FAILURE() << header.name;
    } catch (const ESOAPHTTPException& e) {
      EXPECT_THAT(e.Message(), ::testing::Not(::testing::HasSubstr("Bearer")));
    }
  }
  for (const char* method : {"", "GET /x HTTP/1.1\r\nX:", "get", "PO ST"}) {
    HttpRequest request;
    request.method = method;
    request.url = server.url("/");
    EXPECT_THROW(client.Send(request), ESOAPHTTPException) << method;
  }
  EXPECT_EQ(server.connections(), 0);
  HttpRequest tabbed;
  tabbed.url = server.url("/");
  tabbed.headers = {{"X-A", "a\tb"}};
  EXPECT_EQ(client.Send(tabbed).status, 200);
}

TEST(HttpSend, OtherMethodsAndBodiesGoAsAsked) {
  RawHttpServer server([](const RawRequest& request) -> std::optional<std::string> {
    return RawResponse(200, "OK", "text/xml", request.RequestLine() + "|" + request.body);
  });
  HttpClient client;
  const struct {
    const char* method;
    const char* body;
    const char* echoed;
  } cases[] = {{"PUT", "x", "PUT / HTTP/1.1|x"},
               {"DELETE", "", "DELETE / HTTP/1.1|"},
               {"GET", "q", "GET / HTTP/1.1|q"},
               {"POST", "", "POST / HTTP/1.1|"},
               {"GET", "", "GET / HTTP/1.1|"}};
  for (const auto& c : cases) {
    HttpRequest request;
    request.method = c.method;
    request.url = server.url("/");
    request.body = c.body;
    EXPECT_EQ(client.Send(request).body, c.echoed) << c.method << " " << c.body;
  }
  // A protocol's POST on the same connection is a plain POST again.
  HttpPost post;
  post.url = post.request_url = server.url("/");
  post.body = "<a/>";
  EXPECT_EQ(client.Post(post).body, "POST / HTTP/1.1|<a/>");
}

}  // namespace
}  // namespace consulta
