#include "soap/http_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "consulta/errors.h"
#include "http/endpoint_url.h"
#include "raw_http_server.h"
#include "test_server.h"
#include "thrown_message.h"

namespace consulta {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::LoopbackListener;
using testing::RawHttpServer;
using testing::RawRequest;
using testing::RawResponse;
using testing::StartOnLoopback;
using ::testing::StartsWith;
using testing::TestServer;
using testing::ThrownMessage;

const std::string kEnvelope = "<?xml version=\"1.0\"?><soap:Envelope/>";

// Loopback servers are reached directly even when the machine has a proxy configured.
class LoopbackOnly : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
  }
};
const auto* const kLoopbackOnly = ::testing::AddGlobalTestEnvironment(new LoopbackOnly);

TransportSettings QuickSettings() {
  TransportSettings settings;
  settings.connect_timeout = std::chrono::milliseconds(2000);
  settings.stall_timeout = std::chrono::milliseconds(1000);
  return settings;
}

// A credentials prompt that gives scripted answers and records what it was asked.
class ScriptedPrompt : public CredentialsPrompt {
 public:
  explicit ScriptedPrompt(std::deque<std::optional<Credentials>> answers)
      : answers_(std::move(answers)) {}
  std::optional<Credentials> Ask(const AuthDemand& demand) override {
    demands.push_back(demand);
    if (answers_.empty()) return std::nullopt;
    auto answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  std::vector<AuthDemand> demands;

 private:
  std::deque<std::optional<Credentials>> answers_;
};

TEST(EndpointUrlTest, SplitsSchemeHostPortAndTargetIgnoringUserInfo) {
  const EndpointUrl plain = SplitEndpointUrl("http://ws.example.com/calculador/a.asmx?WSDL");
  EXPECT_EQ(plain.scheme, "http");
  EXPECT_EQ(plain.host, "ws.example.com");
  EXPECT_EQ(plain.port, 80);
  EXPECT_EQ(plain.target, "/calculador/a.asmx?WSDL");

  const EndpointUrl tls = SplitEndpointUrl("HTTPS://user:secret@host.example:8443/x/../y?a=1#frag");
  EXPECT_EQ(tls.scheme, "https");
  EXPECT_EQ(tls.port, 8443);
  EXPECT_EQ(tls.target, "/x/../y?a=1");
  EXPECT_EQ(tls.request_url, "https://host.example:8443/x/../y?a=1");
  EXPECT_EQ(SplitEndpointUrl("https://host.example").port, 443);
}

TEST(EndpointUrlTest, RejectsAnythingButHttpAndHttps) {
  // A line break in the URL would write header lines of its own: the parser refuses it.
  for (const std::string url :
       {"ftp://host/x", "file:///etc/hosts", "mailto:someone@host", "host/without/scheme",
        "http://", "", "http://host:99999/", "http://host/a\r\nX-Injected: yes",
        "http://host/a HTTP/1.1\r\nHost: forged\r\n\r\nGET /smuggled", "http://ho\nst/"}) {
    HttpTransport transport;
    EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { transport.SetURL(url); }),
              "Invalid url '" + url + "' - only supports 'http' and 'https' schemes")
        << url;
  }
}

TEST(EndpointUrlTest, ABadUrlIsRefusedEveryTimeItIsSetAndAGoodOneTakesOverAgain) {
  HttpTransport transport;
  transport.SetURL("http://a.example/x");
  for (int time = 0; time < 2; ++time)
    EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { transport.SetURL("ftp://host/x"); }),
              "Invalid url 'ftp://host/x' - only supports 'http' and 'https' schemes");
  EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { transport.Execute("<x/>"); }),
            "Invalid url 'ftp://host/x' - only supports 'http' and 'https' schemes");
  transport.SetURL("http://a.example/x");
  transport.SetURL("http://a.example/x");
  EXPECT_EQ(transport.URL(), "http://a.example/x");
}

// Status and content-type handling of the POST, one scripted handler per path.
class ReplyHandlingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Post("/fault", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("<fault/>", "text/xml; charset=utf-8");
    });
    s.Post("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>gone</html>", "text/html");
    });
    s.Post("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/fault");
    });
    server_.Start();
  }

  HttpReply Post(const std::string& path) {
    transport_.SetURL(server_.url(path));
    return transport_.Execute(kEnvelope);
  }

  TestServer server_;
  HttpTransport transport_{QuickSettings()};
};

TEST_F(ReplyHandlingTest, Status500GoesOnUnchanged) {
  const HttpReply reply = Post("/fault");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "<fault/>");
  EXPECT_EQ(reply.content_type, "text/xml; charset=utf-8");
  EXPECT_EQ(reply.boundary, "");
}

TEST_F(ReplyHandlingTest, StatusOf300OrMoreFailsWithReasonStatusAndUrl) {
  EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { Post("/missing"); }),
            "Not Found (404) - '" + server_.url("/missing") + "'");
  // Redirects are not followed.
  EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { Post("/moved"); }),
            "Found (302) - '" + server_.url("/moved") + "'");
}

TEST(StatusLineTest, ReasonPhraseIsTakenAsReceived) {
  struct Case {
    int status;
    std::string reason;
  };
  const std::vector<Case> cases = {{403, ""},
                                   {503, "Service Unavailable Now"},
                                   {301, "Moved Permanently"},
                                   {418, "Teapot"},
                                   {502, std::string(5000, 'r')},
                                   {404, std::string(4096, 'n')},
                                   {400, std::string(4097, 'b')}};
  RawHttpServer server([&](const RawRequest& request) -> std::optional<std::string> {
    const std::string line = request.RequestLine();
    const Case& c = cases.at(std::stoul(line.substr(line.find("/status/") + 8)));
    return RawResponse(c.status, c.reason, "text/xml", "<r/>");
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    HttpTransport transport;
    const std::string url = server.url("/status/" + std::to_string(i));
    transport.SetURL(url);
    // The phrase is read up to 4096 bytes, and the message shows its first 512.
    const std::string read = cases[i].reason.substr(0, 4096);
    const std::string shown = read.size() > 512 ? read.substr(0, 512) + "..." : read;
    EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { transport.Execute(kEnvelope); }),
              shown + " (" + std::to_string(cases[i].status) + ") - '" + url + "'")
        << "reason of " << cases[i].reason.size() << " bytes";
  }
}

// Content types, each answered by a raw server at /type/<index in the table>.
TEST(ContentTypeTest, PlainTextAndHtmlAreRejectedByWholeValueAfterTheBody) {
  struct Case {
    std::string content_type;
    bool accepted;
    std::string boundary;
  };
  const std::vector<Case> cases = {
      {"text/html", false, ""},
      {"TEXT/Plain", false, ""},
      {"text/html; charset=utf-8", true, ""},
      {"text/xml", true, ""},
      {"text/htmlx", true, ""},
      {"", true, ""},  // no Content-Type header at all
      {"multipart/related; boundary=abc; type=text/xml", true, "abc"},
      {"Multipart/Related; boundary=abc", true, "abc"},
      {"multipart/related; boundary=\"abc\"; type=text/xml", true, "abc"},
  };
  RawHttpServer server([&](const RawRequest& request) -> std::optional<std::string> {
    const std::string line = request.RequestLine();
    const std::size_t index = std::stoul(line.substr(line.find("/type/") + 6));
    return RawResponse(200, "OK", cases.at(index).content_type, "<reply/>");
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    HttpTransport transport;
    transport.SetURL(server.url("/type/" + std::to_string(i)));
    if (!c.accepted) {
      EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { transport.Execute(kEnvelope); }),
                "Received content of invalid Content-Type setting: " + c.content_type +
                    " - SOAP expects \"text/xml\"");
      continue;
    }
    const HttpReply reply = transport.Execute(kEnvelope);
    EXPECT_EQ(reply.content_type, c.content_type);
    EXPECT_EQ(reply.boundary, c.boundary) << c.content_type;
    EXPECT_EQ(reply.body, "<reply/>");
  }
}

// What goes over the wire: the request exactly as the server received it.
TEST(RequestWireTest, PostCarriesExactlyTheStatedHeaders) {
  RawHttpServer server(
      [](const RawRequest&) { return RawResponse(200, "OK", "text/xml", "<r/>"); });
  HttpTransport transport;
  transport.SetURL(server.url("/calculador/CalcPrecoPrazo.asmx"));
  transport.Execute(kEnvelope);
  transport.SetSOAPAction("http://tempuri.org/CalcPrecoPrazo");
  transport.Execute(kEnvelope);
  transport.Execute(kEnvelope);
  transport.SetSOAPAction("");
  transport.Execute(kEnvelope);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
  const std::string length = "Content-Length: " + std::to_string(kEnvelope.size());
  EXPECT_EQ(requests[0].RequestLine(), "POST /calculador/CalcPrecoPrazo.asmx HTTP/1.1");
  EXPECT_THAT(requests[0].HeaderLines(),
              ElementsAre(host, "User-Agent: ConsultaPrazo SOAP 1.2", "SOAPAction: \"\"",
                          "Content-Type: text/xml", length));
  EXPECT_THAT(requests[1].HeaderLines(),
              ElementsAre(host, "User-Agent: ConsultaPrazo SOAP 1.2",
                          "SOAPAction: \"http://tempuri.org/CalcPrecoPrazo\"",
                          "Content-Type: text/xml", length));
  // The header lines follow each change of the action on the kept-alive connection.
  EXPECT_EQ(requests[2].HeaderLines(), requests[1].HeaderLines());
  EXPECT_EQ(requests[3].HeaderLines(), requests[0].HeaderLines());
  EXPECT_EQ(requests[0].body, kEnvelope);
}

// The action is sent as it is written, unless a control character in it would end the
// header line: then the call ends before a byte goes out.
TEST(RequestWireTest, ActionWithAControlCharacterEndsTheCallBeforeAnythingIsSent) {
  RawHttpServer server(
      [](const RawRequest&) { return RawResponse(200, "OK", "text/xml", "<r/>"); });
  struct Case {
    std::string action;
    std::string shown;
  };
  const std::vector<Case> refused = {
      {"urn:a\r\nX-Injected: yes", "urn:a\\x0D\\x0AX-Injected: yes"},
      {"urn:a\r\n\r\nGET /smuggled-second-request HTTP/1.1\r\nHost: forged\r\n\r\n",
       "urn:a\\x0D\\x0A\\x0D\\x0AGET /smuggled-second-request HTTP/1.1\\x0D\\x0AHost: "
       "forged\\x0D\\x0A\\x0D\\x0A"},
      {"urn:a\nb", "urn:a\\x0Ab"},
      {std::string("urn:a\0b", 7), "urn:a\\x00b"},
      {"urn:\tab", "urn:\\x09ab"},
      {"urn:\x01", "urn:\\x01"},
      {"urn:\x7F", "urn:\\x7F"},
  };
  for (const Case& c : refused) {
    HttpTransport transport;
    transport.SetURL(server.url("/calc"));
    transport.SetSOAPAction(c.action);
    EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { transport.Execute(kEnvelope); }),
              "SOAPAction holds a control character, nothing was sent - SOAPAction:" + c.shown);
  }
  EXPECT_TRUE(server.requests().empty());

  // Every other value goes out unchanged.
  const std::string legal = "urn:a b\"c'<&>\xC3\xA9#/?x=1";
  HttpTransport transport;
  transport.SetURL(server.url("/calc"));
  transport.SetSOAPAction(legal);
  transport.Execute(kEnvelope);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0].HeaderLines(), ::testing::Contains("SOAPAction: \"" + legal + "\""));
}

TEST(RequestWireTest, GetCarriesAcceptAndNothingElseOfOurs) {
  RawHttpServer server(
      [](const RawRequest&) { return RawResponse(200, "OK", "text/html", "<definitions/>"); });
  HttpTransport transport;
  // The content type of the description is not tested.
  EXPECT_EQ(transport.Get(server.url("/calculador/CalcPrecoPrazo.asmx?WSDL")), "<definitions/>");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].RequestLine(), "GET /calculador/CalcPrecoPrazo.asmx?WSDL HTTP/1.1");
  EXPECT_THAT(requests[0].HeaderLines(),
              ElementsAre("Host: 127.0.0.1:" + std::to_string(server.port()),
                          "User-Agent: ConsultaPrazo SOAP 1.2", "Accept: */*"));
}

TEST(RequestWireTest, LongBodyIsAnnouncedByLengthAndWrittenInPieces) {
  RawHttpServer server(
      [](const RawRequest&) { return RawResponse(200, "OK", "text/xml", "<r/>"); });
  HttpTransport transport;
  transport.SetURL(server.url("/svc"));
  struct Case {
    std::size_t size;
    int pieces;
  };
  for (const Case& c : {Case{32768, 1}, Case{32769, 2}, Case{3 * 32768 + 5, 4}}) {
    std::string body(c.size, 'x');
    body.back() = 'z';
    transport.Execute(body);
    EXPECT_EQ(transport.Client().BodyPiecesWritten(), c.pieces) << c.size;
    const RawRequest request = server.requests().back();
    EXPECT_EQ(request.body, body);
    EXPECT_THAT(request.HeaderLines(),
                ::testing::Contains("Content-Length: " + std::to_string(c.size)));
    EXPECT_THAT(request.head, ::testing::Not(HasSubstr("Transfer-Encoding")));
    EXPECT_THAT(request.head, ::testing::Not(HasSubstr("Expect")));
  }
  EXPECT_EQ(server.connections(), 1);
}

TEST(RequestWireTest, GetReadsTheStatusButNotTheContentType) {
  TestServer server;
  server.server().Get("/gone",
                      [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.Start();
  HttpTransport transport;
  EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { transport.Get(server.url("/gone")); }),
            "Not Found (404) - '" + server.url("/gone") + "'");
}

// Connections: kept alive over calls, dropped after any failure; the GET closes its own.
TEST(ConnectionTest, SecondCallReusesTheFirstCallsConnection) {
  RawHttpServer server(
      [](const RawRequest&) { return RawResponse(200, "OK", "text/xml", "<r/>"); });
  HttpTransport transport;
  transport.SetURL(server.url("/svc"));
  transport.Execute(kEnvelope);
  transport.Execute(kEnvelope);
  transport.Execute(kEnvelope);
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(transport.Client().ConnectionsOpened(), 1);
}

TEST(ConnectionTest, FailedExchangeDropsTheConnection) {
  // The first reply of each connection fails in the way the path asks for; the rest succeed.
  RawHttpServer server([](const RawRequest& request) -> std::optional<std::string> {
    if (request.connection % 2 == 0) return RawResponse(200, "OK", "text/xml", "<r/>");
    if (request.RequestLine().find("/status") != std::string::npos)
      return RawResponse(404, "Not Found", "text/xml", "<r/>");
    if (request.RequestLine().find("/html") != std::string::npos)
      return RawResponse(200, "OK", "text/html", "<r/>");
    return std::nullopt;  // never answers
  });
  int connection = 0;
  for (const std::string path : {"/status", "/html", "/silent"}) {
    HttpTransport transport(QuickSettings());
    transport.SetURL(server.url(path));
    EXPECT_THROW(transport.Execute(kEnvelope), ESOAPHTTPException) << path;
    EXPECT_EQ(transport.Execute(kEnvelope).body, "<r/>") << path;
    EXPECT_EQ(transport.Client().ConnectionsOpened(), 2) << path;
    connection += 2;
    EXPECT_EQ(server.connections(), connection) << path;
  }
}

TEST(ConnectionTest, EachGetOpensAndClosesItsOwnConnection) {
  RawHttpServer server(
      [](const RawRequest&) { return RawResponse(200, "OK", "text/xml", "<definitions/>"); });
  HttpTransport transport;
  transport.Get(server.url("/d?WSDL"));
  transport.Get(server.url("/d?WSDL"));
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(transport.Client().ConnectionsOpened(), 2);
}

TEST(ConnectionTest, UnresolvableHostGivesTheTransportMessageAndNextCallConnectsAnew) {
  RawHttpServer server(
      [](const RawRequest&) { return RawResponse(200, "OK", "text/xml", "<r/>"); });
  HttpTransport transport(QuickSettings());
  // A label over 63 characters cannot be resolved, and no name server is asked.
  const std::string url = "http://" + std::string(70, 'a') + ".invalid/svc";
  transport.SetURL(url);
  transport.SetSOAPAction("urn:act");
  const std::string message =
      ThrownMessage<ESOAPHTTPException>([&] { transport.Execute(kEnvelope); });
  EXPECT_THAT(message, HasSubstr("resolve"));
  EXPECT_THAT(message, EndsWith(" - URL:" + url + " - SOAPAction:urn:act"));
  EXPECT_THAT(message, ::testing::Not(HasSubstr("\n")));

  transport.SetURL(server.url("/svc"));
  EXPECT_EQ(transport.Execute(kEnvelope).body, "<r/>");
  EXPECT_EQ(transport.Client().ConnectionsOpened(), 1);
  EXPECT_EQ(server.connections(), 1);

  // The GET gives the same message with two quotation marks for the action.
  EXPECT_THAT(ThrownMessage<ESOAPHTTPException>([&] { transport.Get(url); }),
              EndsWith(" - URL:" + url + " - SOAPAction:\"\""));
}

TEST(ConnectionTest, SilentServerEndsAtTheStallTimeOut) {
  RawHttpServer server([](const RawRequest&) { return std::nullopt; });
  HttpTransport transport(QuickSettings());
  transport.SetURL(server.url("/svc"));
  const std::string message =
      ThrownMessage<ESOAPHTTPException>([&] { transport.Execute(kEnvelope); });
  EXPECT_THAT(message, EndsWith(" - URL:" + server.url("/svc") + " - SOAPAction:\"\""));
  EXPECT_THAT(ThrownMessage<ESOAPHTTPException>([&] { transport.Get(server.url("/d")); }),
              EndsWith(" - URL:" + server.url("/d") + " - SOAPAction:\"\""));
}

TEST(ConnectionTest, ConnectionThatCannotBeMadeEndsAtTheConnectTimeOut) {
  // A listener whose accept queue is full drops further connection attempts unanswered.
  LoopbackListener listener("full accept queue", 0);
  const int queued = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(listener.port()));
  ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  TransportSettings settings = QuickSettings();
  settings.connect_timeout = std::chrono::milliseconds(300);
  HttpTransport transport(settings);
  const std::string url = listener.url("/svc");
  transport.SetURL(url);
  const std::string message =
      ThrownMessage<ESOAPHTTPException>([&] { transport.Execute(kEnvelope); });
  ::close(queued);
  // libcurl words it "Timeout was reached", "Connection timed out after N milliseconds" or,
  // when the machine is busy, "Connection timeout after N ms".
  EXPECT_THAT(message, ::testing::ContainsRegex("[Tt]imeout|timed out"));
  EXPECT_THAT(message, EndsWith(" - URL:" + url + " - SOAPAction:\"\""));
}

TEST(ConnectionTest, ReplyOverTheBoundFailsAndDropsTheConnection) {
  TransportSettings settings = QuickSettings();
  settings.max_reply_bytes = 1000;
  RawHttpServer server([](const RawRequest& request) -> std::optional<std::string> {
    const std::string line = request.RequestLine();
    const std::string body(line.find("/big") != std::string::npos ? 1001 : 1000, 'b');
    if (line.find("chunked") == std::string::npos) return RawResponse(200, "OK", "text/xml", body);
    // No length announced: the bound is found while reading.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n" +
           std::string("3e9\r\n") + body + "\r\n0\r\n\r\n";
  });
  HttpTransport transport(settings);
  for (const std::string path : {"/big", "/big?chunked"}) {
    transport.SetURL(server.url(path));
    EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { transport.Execute(kEnvelope); }),
              "Reply larger than 1000 bytes - URL:" + server.url(path) + " - SOAPAction:\"\"");
    EXPECT_THAT(ThrownMessage<ESOAPHTTPException>([&] { transport.Get(server.url(path)); }),
                StartsWith("Reply larger than 1000 bytes - URL:"));
  }
  transport.SetURL(server.url("/fits"));
  EXPECT_EQ(transport.Execute(kEnvelope).body.size(), 1000u);
  EXPECT_EQ(transport.Client().ConnectionsOpened(), 5);
}

TEST(ConnectionTest, SelfSignedCertificateFailsWithTheTransportMessage) {
  httplib::SSLServer server(CONSULTA_TEST_DATA_DIR "/selfsigned-test-only.cert.pem",
                            CONSULTA_TEST_DATA_DIR "/selfsigned-test-only.key.pem");
  ASSERT_TRUE(server.is_valid());
  server.Post("/svc", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<r/>", "text/xml");
  });
  std::thread thread;
  const int port = StartOnLoopback(server, thread);

  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/svc";
  HttpTransport transport(QuickSettings());
  transport.SetURL(url);
  const std::string message =
      ThrownMessage<ESOAPHTTPException>([&] { transport.Execute(kEnvelope); });
  server.stop();
  thread.join();
  EXPECT_THAT(message, HasSubstr("certificate"));
  EXPECT_THAT(message, EndsWith(" - URL:" + url + " - SOAPAction:\"\""));
}

// Authentication demands go to the credentials prompt.
class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Post("/svc", [this](const httplib::Request& req, httplib::Response& res) {
      authorizations_.push_back(req.get_header_value("Authorization"));
      // "user:pass"
      if (req.get_header_value("Authorization") == "Basic dXNlcjpwYXNz") {
        res.set_content("<ok/>", "text/xml");
      } else {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"consulta\"");
      }
    });
    server_.Start();
    transport_.SetURL(server_.url("/svc"));
  }

  TestServer server_;
  HttpTransport transport_{QuickSettings()};
  std::vector<std::string> authorizations_;
};

TEST_F(AuthTest, OkResendsWithTheCredentialsAsOftenAsAsked) {
  ScriptedPrompt prompt({Credentials{"user", "wrong"}, Credentials{"user", "pass"}});
  transport_.SetCredentialsPrompt(&prompt);
  EXPECT_EQ(transport_.Execute(kEnvelope).body, "<ok/>");
  ASSERT_EQ(prompt.demands.size(), 2u);
  EXPECT_EQ(prompt.demands[0].status, 401);
  EXPECT_EQ(prompt.demands[0].realm, "consulta");
  EXPECT_EQ(prompt.demands[0].url, server_.url("/svc"));
  EXPECT_THAT(authorizations_, ElementsAre("", "Basic dXNlcjp3cm9uZw==", "Basic dXNlcjpwYXNz"));

  // The credentials stay for the run: the next call sends them at once.
  EXPECT_EQ(transport_.Execute(kEnvelope).body, "<ok/>");
  EXPECT_EQ(prompt.demands.size(), 2u);
  EXPECT_EQ(authorizations_.size(), 4u);
  EXPECT_EQ(transport_.Client().ConnectionsOpened(), 1);
}

// A generic request on the same connection between two calls neither asks the prompt nor
// sends what it was given; the next call sends it again at once.
TEST_F(AuthTest, GenericRequestsBetweenCallsLeaveThePromptedCredentialsToTheCalls) {
  ScriptedPrompt prompt({Credentials{"user", "pass"}});
  transport_.SetCredentialsPrompt(&prompt);
  EXPECT_EQ(transport_.Execute(kEnvelope).body, "<ok/>");

  HttpRequest request;
  request.method = "POST";
  request.url = server_.url("/svc");
  request.headers = {{"Content-Type", "text/xml"}};
  request.body = kEnvelope;
  EXPECT_EQ(transport_.Client().Send(request).status, 401);

  EXPECT_EQ(transport_.Execute(kEnvelope).body, "<ok/>");
  EXPECT_EQ(prompt.demands.size(), 1u);
  EXPECT_THAT(authorizations_, ElementsAre("", "Basic dXNlcjpwYXNz", "", "Basic dXNlcjpwYXNz"));
}

TEST_F(AuthTest, CancelOrNoPromptEndsTheCallWithASilentAbort) {
  ScriptedPrompt cancel({std::nullopt});
  transport_.SetCredentialsPrompt(&cancel);
  EXPECT_THROW(transport_.Execute(kEnvelope), EAbort);
  EXPECT_EQ(cancel.demands.size(), 1u);

  transport_.SetCredentialsPrompt(nullptr);
  EXPECT_THROW(transport_.Execute(kEnvelope), EAbort);
}

TEST_F(AuthTest, LongBodyIsNeverSentTwiceSoTheDemandIsAStatusFailure) {
  ScriptedPrompt prompt({Credentials{"user", "pass"}});
  transport_.SetCredentialsPrompt(&prompt);
  EXPECT_EQ(ThrownMessage<ESOAPHTTPException>([&] { transport_.Execute(std::string(40000, 'x')); }),
            "Unauthorized (401) - '" + server_.url("/svc") + "'");
  EXPECT_TRUE(prompt.demands.empty());
}

// Points the proxy variable `name` at a loopback proxy; puts the environment back however
// the test ends.
class ProxyEnvironment {
 public:
  ProxyEnvironment(const char* name, int port) : name_(name) {
    setenv(name, ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
  }
  ~ProxyEnvironment() {
    unsetenv(name_);
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
  }
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  const char* name_;
};

TEST(ProxyAuthTest, ProxyFromTheEnvironmentAndItsDemandGoesToThePrompt) {
  RawHttpServer proxy([](const RawRequest& request) -> std::optional<std::string> {
    if (request.head.find("\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n") == std::string::npos)
      return RawResponse(407, "Proxy Authentication Required", "text/html", "",
                         "Proxy-Authenticate: Basic realm=\"gateway\"\r\n");
    return RawResponse(200, "OK", "text/xml", "<via-proxy/>");
  });
  ProxyEnvironment environment("http_proxy", proxy.port());

  ScriptedPrompt prompt({Credentials{"user", "pass"}});
  HttpTransport transport(QuickSettings());
  transport.SetCredentialsPrompt(&prompt);
  // The proxy receives the whole URL; the service host is never looked up here.
  transport.SetURL("http://service.example/svc");
  EXPECT_EQ(transport.Execute(kEnvelope).body, "<via-proxy/>");
  ASSERT_EQ(prompt.demands.size(), 1u);
  EXPECT_EQ(prompt.demands[0].status, 407);
  EXPECT_EQ(prompt.demands[0].realm, "gateway");
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(proxy.requests()[1].RequestLine(), "POST http://service.example/svc HTTP/1.1");
}

TEST(ProxyAuthTest, TunnelDemandOfAnHttpsProxyGoesToThePromptToo) {
  // The proxy asks for credentials, then refuses the tunnel once they are sent.
  RawHttpServer proxy([](const RawRequest& request) -> std::optional<std::string> {
    if (request.head.find("\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n") == std::string::npos)
      return RawResponse(407, "Proxy Authentication Required", "", "",
                         "Proxy-Authenticate: Basic realm=\"gateway\"\r\n");
    return RawResponse(403, "Forbidden", "", "");
  });
  ProxyEnvironment environment("https_proxy", proxy.port());
  ScriptedPrompt prompt({Credentials{"user", "pass"}});
  HttpTransport transport(QuickSettings());
  transport.SetCredentialsPrompt(&prompt);
  transport.SetURL("https://service.example/svc");
  EXPECT_THAT(ThrownMessage<ESOAPHTTPException>([&] { transport.Execute(kEnvelope); }),
              EndsWith(" - URL:https://service.example/svc - SOAPAction:\"\""));
  ASSERT_EQ(prompt.demands.size(), 1u);
  EXPECT_EQ(prompt.demands[0].status, 407);
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(proxy.requests()[0].RequestLine(), "CONNECT service.example:443 HTTP/1.1");
}

}  // namespace
}  // namespace consulta
