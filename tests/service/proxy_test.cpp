/*
 * Tests the SOAP service proxy end to end against a loopback HTTP site that serves a price service
 * description and a two-service reply, and records every request it receives. Each test builds a
 * ServiceProxy from settings pointing at that site, calls the contract, and then checks the
 * recorded GETs and POSTs. The checks cover the body, SOAP action and content type sent, how often
 * the description and its imports are fetched, and whether connections are reused. They also cover
 * the exact messages raised when the description cannot be loaded or names no usable endpoint. The
 * contract is registered once per suite, and each test's site is served the intact description and
 * reply before the test runs.
 */
#include "consulta/proxy.h"

#include <gtest/gtest.h>

#include "worked_example.h"

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "consulta/errors.h"
#include "consulta/installation_settings.h"
#include "consulta/registry.h"
#include "fixtures.h"
#include "test_server.h"
#include "xml/xml_reader.h"

namespace consulta {
namespace {

// Both the endpoint that POSTs go to and the description's location, fetched with a ?WSDL query;
// Count matches targets by prefix, so the GET of kPath?WSDL counts under this path too.
constexpr const char* kPath = "/calculador/CalcPrecoPrazo.asmx";

using consulta::testing::ReadWholeFile;
using consulta::testing::ReplaceAll;

using testing::kWorkedExampleRequest;

// One recorded request; remote_port tells connections apart, since requests over one kept-alive
// connection arrive from the same client port.
struct Captured {
  std::string method;
  std::string target;  // path and query
  std::string soap_action;
  std::string content_type;
  std::string body;
  int remote_port = 0;
};

// A price service on loopback: serves its description (GET) and answers requests (POST)
// on the .asmx path, and further documents by path. It records every request.
class PriceSite {
 public:
  // Handlers run on the server's threads, so each takes mutex_ before touching documents, reply or
  // record, as the test thread's accessors do.
  PriceSite() {
    auto& http = server_.server();
    // Any GET path is accepted and looked up by req.path, which excludes the query string, so
    // kPath?WSDL finds the document stored under kPath; unknown paths answer 404 but are still
    // recorded.
    http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      Record(req);
      auto it = documents_.find(req.path);
      if (it == documents_.end()) {
        res.status = 404;
        return;
      }
      std::string text = it->second;
      // The placeholder is replaced in a copy on every serve, so stored documents stay templates
      // and imports always point back at this site's port.
      ReplaceAll(text, "{{ADDRESS}}", server_.base_url());
      res.set_content(text, "text/xml; charset=utf-8");
    });
    http.Post(kPath, [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      Record(req);
      res.set_content(reply_, "text/xml; charset=utf-8");
    });
    // Started only after both handlers are registered, so no request can arrive unhandled.
    server_.Start();
  }

  std::string Location() const { return server_.url(std::string(kPath) + "?WSDL"); }
  std::string Url(const std::string& path) const { return server_.url(path); }

  void Serve(const std::string& path, std::string document) {
    std::lock_guard lock(mutex_);
    documents_[path] = std::move(document);
  }
  void Forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    documents_.erase(path);
  }
  void Reply(std::string body) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(body);
  }

  // Returns copies so callers inspect them without holding the lock while the server keeps
  // appending.
  std::vector<Captured> Requests(const std::string& method) const {
    std::lock_guard lock(mutex_);
    std::vector<Captured> selected;
    for (const Captured& c : requests_)
      if (c.method == method) selected.push_back(c);
    return selected;
  }
  // Matches targets by prefix: "/nested/" counts /nested/1 through /nested/16, and kPath counts
  // both kPath and kPath?WSDL.
  int Count(const std::string& method, const std::string& path = kPath) const {
    int count = 0;
    for (const Captured& c : Requests(method))
      if (c.target.rfind(path, 0) == 0) ++count;
    return count;
  }

 private:
  void Record(const httplib::Request& req) {
    Captured c{req.method,
               req.target,
               req.get_header_value("SOAPAction"),
               req.get_header_value("Content-Type"),
               req.body,
               req.remote_port};
    requests_.push_back(std::move(c));
  }

  consulta::testing::TestServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> documents_;
  std::string reply_;
  std::vector<Captured> requests_;
};

std::string AsmxDescription() {
  return ReadWholeFile(std::string(CONSULTA_TEST_DATA_DIR) + "/calcprecoprazo-asmx.wsdl");
}

std::string TwoServicesReply() {
  return ReadWholeFile(std::string(CONSULTA_FIXTURES_DIR) +
                       "/reply-soap-olist-2017-04-two-services.xml");
}

// The reader's message for bytes that are not well-formed.
std::string ParseMessage(const std::string& bytes) {
  try {
    xml::ParseDocument(bytes);
  } catch (const EDOMParseError& error) {
    return error.Message();
  }
  return "(parsed)";
}

class ProxyTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so every proxy below finds the contract registered.
  static void SetUpTestSuite() { RegisterCalcPrecoPrazoContract(InstallationServiceNamespace()); }

  // The site is a fixture member and starts each test with no documents, so the description and
  // reply are set here; tests that edit or forget them affect only themselves.
  void SetUp() override {
    site.Serve(kPath, AsmxDescription());
    site.Reply(TwoServicesReply());
  }

  ProxySettings Settings() const {
    ProxySettings settings;
    settings.WSDLLocation = site.Location();
    return settings;
  }

  // CalcPrecoPrazo with the window's default arguments.
  static std::unique_ptr<cResultado> DefaultQuery(CalcPrecoPrazoWSSoap& contract) {
    // Arguments in contract order: empty company code and password, product 40010, two CEPs,
    // weight "1", format 1, length 80, height 20, width 15, diameter 79, own hand "N", declared
    // value 0, receipt notice "N".
    return contract.CalcPrecoPrazo("", "", "40010", "12420010", "11420010", "1", 1, 80, 20, 15, 79,
                                   "N", 0, "N");
  }

  // The message of the failure of a default query.
  static std::string FailureOf(CalcPrecoPrazoWSSoap& contract) {
    // A call that returns yields "(no error)", which equals no expected message, so an unexpected
    // success shows as a mismatch.
    try {
      DefaultQuery(contract);
    } catch (const Exception& error) {
      return error.Message();
    }
    return "(no error)";
  }

  PriceSite site;
};

TEST_F(ProxyTest, DefaultQueryFromArgumentsToRecords) {
  ServiceProxy proxy(Settings());
  auto result = DefaultQuery(proxy.Contract());

  auto posts = site.Requests("POST");
  ASSERT_EQ(posts.size(), 1u);
  // The body must match the worked example byte for byte, not merely parse to the same request.
  EXPECT_EQ(posts[0].body, kWorkedExampleRequest);
  EXPECT_EQ(posts[0].target, kPath);
  EXPECT_EQ(posts[0].soap_action, "\"http://tempuri.org/CalcPrecoPrazo\"");
  EXPECT_EQ(posts[0].content_type, "text/xml");

  ASSERT_TRUE(result);
  ASSERT_EQ(result->Servicos.size(), 2u);
  EXPECT_EQ(result->Servicos[0]->Codigo, 40096);
  EXPECT_EQ(result->Servicos[0]->Valor, "23,75");
  EXPECT_EQ(result->Servicos[0]->EntregaSabado, "S");
  EXPECT_EQ(result->Servicos[1]->Codigo, 41068);
  EXPECT_EQ(result->Servicos[1]->PrazoEntrega, "6");
  EXPECT_EQ(result->Servicos[1]->ValorSemAdicionais, "14,10");
}

TEST_F(ProxyTest, FirstCallFetchesTheDescriptionOnceLaterCallsPostOnTheSameConnection) {
  ServiceProxy proxy(Settings());
  DefaultQuery(proxy.Contract());
  auto gets = site.Requests("GET");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].target, std::string(kPath) + "?WSDL");
  EXPECT_EQ(site.Count("POST"), 1);

  DefaultQuery(proxy.Contract());
  proxy.Contract().CalcPrazo("40010", "12420010", "11420010");
  EXPECT_EQ(site.Count("GET"), 1);
  auto posts = site.Requests("POST");
  ASSERT_EQ(posts.size(), 3u);
  // Equal client ports show the proxy kept one connection open across calls instead of
  // reconnecting.
  EXPECT_EQ(posts[1].remote_port, posts[0].remote_port);
  EXPECT_EQ(posts[2].remote_port, posts[0].remote_port);
  EXPECT_EQ(posts[2].soap_action, "\"http://tempuri.org/CalcPrazo\"");
}

TEST_F(ProxyTest, ProxiesSharingADescriptionCallSideBySideAndLoadItOnce) {
  // One description shared by every proxy; the single GET checked below shows it is loaded once
  // across all threads.
  const std::shared_ptr<ServiceDescription> description = SharedServiceDescription(Settings());
  constexpr int kProxies = 4;
  constexpr int kCalls = 5;  // the test server keeps a connection for five requests
  std::vector<int> records(kProxies, 0);
  std::vector<std::string> failures(kProxies);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kProxies; ++i) {
      threads.emplace_back([&, i] {
        ServiceProxy proxy(Settings(), description);
        try {
          for (int call = 0; call < kCalls; ++call)
            records[i] += static_cast<int>(DefaultQuery(proxy.Contract())->Servicos.size());
        } catch (const Exception& error) {
          failures[i] = error.Message();
        }
      });
    }
  }
  for (int i = 0; i < kProxies; ++i) {
    EXPECT_EQ(failures[i], "") << i;
    EXPECT_EQ(records[i], 2 * kCalls) << i;
  }
  EXPECT_EQ(site.Count("GET"), 1);
  EXPECT_EQ(site.Count("POST"), kProxies * kCalls);
  // Each proxy keeps a connection of its own.
  std::set<int> connections;
  for (const Captured& post : site.Requests("POST")) connections.insert(post.remote_port);
  // Four distinct ports: no proxy borrows another's connection.
  EXPECT_EQ(connections.size(), static_cast<std::size_t>(kProxies));
}

TEST_F(ProxyTest, FailedFetchIsReportedAndTheNextCallFetchesAgain) {
  // The message puts two spaces after the location's period, and the inner error follows in
  // brackets.
  const std::string prefix = "Unable to load WSDL File/Location: " + site.Location() + ".  Error [";
  struct Case {
    const char* name;
    std::function<void()> break_site;
    std::string inner;
  };
  const std::vector<Case> cases = {
      {"404", [&] { site.Forget(kPath); }, "Not Found (404) - '" + site.Location() + "'"},
      {"zero bytes", [&] { site.Serve(kPath, ""); }, "Empty document"},
      {"malformed XML", [&] { site.Serve(kPath, "<wsdl:definitions>"); },
       ParseMessage("<wsdl:definitions>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceProxy proxy(Settings());
    const int gets_before = site.Count("GET");
    const int posts_before = site.Count("POST");
    // The site breaks after the proxy exists, so construction alone fetches nothing and the
    // failure comes from the first call.
    c.break_site();
    const std::string message = FailureOf(proxy.Contract());
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_EQ(message, prefix + c.inner + "]");
    // A failed load stops the call before any request reaches the endpoint.
    EXPECT_EQ(site.Count("POST"), posts_before);  // nothing sent to the endpoint

    // With the description restored, the same proxy fetches again instead of keeping the failure:
    // GETs grow by two (failed and successful) and POSTs by one.
    site.Serve(kPath, AsmxDescription());
    EXPECT_TRUE(DefaultQuery(proxy.Contract()));
    EXPECT_EQ(site.Count("GET"), gets_before + 2);
    EXPECT_EQ(site.Count("POST"), posts_before + 1);
  }
}

// A description's location on a loopback port where nothing listens any more: the server
// is stopped as the function returns.
std::string ClosedDescriptionLocation() {
  // The server is destroyed on return, leaving a URL built while it ran whose port no longer
  // answers.
  consulta::testing::TestServer closed;
  closed.Start();
  return closed.url(std::string(kPath) + "?WSDL");
}

TEST_F(ProxyTest, UnreachableDescriptionHostFailsEveryCallWithTheLoadMessage) {
  const std::string location = ClosedDescriptionLocation();
  ProxySettings settings;
  settings.WSDLLocation = location;
  ServiceProxy proxy(settings);
  for (int call = 0; call < 2; ++call) {
    const std::string message = FailureOf(proxy.Contract());
    EXPECT_EQ(message.rfind("Unable to load WSDL File/Location: " + location + ".  Error [", 0), 0u)
        << message;
    // Besides the prefix, the inner error names the location after "URL:".
    EXPECT_NE(message.find("URL:" + location), std::string::npos) << message;
  }
  EXPECT_EQ(site.Count("POST"), 0);
}

TEST_F(ProxyTest, ThePasswordOfTheDescriptionsLocationStaysOutOfTheLoadMessage) {
  const std::string location = ClosedDescriptionLocation();
  ProxySettings settings;
  // Puts a user and password into the location; the message must show the user with "***" in place
  // of the password.
  settings.WSDLLocation = "http://ana:s3gr3d0@" + location.substr(std::string("http://").size());
  ServiceProxy proxy(settings);
  const std::string message = FailureOf(proxy.Contract());
  EXPECT_NE(message.find("Unable to load WSDL File/Location: http://ana:***@"), std::string::npos)
      << message;
  EXPECT_EQ(message.find("s3gr3d0"), std::string::npos) << message;
}

TEST_F(ProxyTest, DescriptionVariantsDecideActionNamespaceAndEndpoint) {
  // The exact element that two cases remove or replace, so those edits hit the port's address.
  const std::string soap_address =
      R"(<soap:address location="{{ADDRESS}}/calculador/CalcPrecoPrazo.asmx" />)";
  const std::string endpoint_message =
      "Unable to retrieve the URL endpoint for Service/Port "
      "'CalcPrecoPrazoWS'/'CalcPrecoPrazoWSSoap' from WSDL '" +
      site.Location() + "'";
  struct Case {
    const char* name;
    std::string from, to;           // the edit of the .asmx description
    std::string failure;            // expected message, or empty for a successful call
    std::string soap_action;        // expected header when the call succeeds
    std::string operation_element;  // expected operation start tag
  };
  // Cases: a given soapAction is sent quoted; without one the action is the tempuri namespace plus
  // operation; a body namespace changes only the element's namespace; a missing address or a
  // service name differing only in case finds no endpoint; a non-HTTP scheme and a root other than
  // definitions fail.
  const std::vector<Case> cases = {
      {"soapAction given", R"(soapAction="http://tempuri.org/CalcPrecoPrazo")",
       R"(soapAction="urn:Custom Action/CalcPrecoPrazo")", "",
       "\"urn:Custom Action/CalcPrecoPrazo\"", R"(<CalcPrecoPrazo xmlns="http://tempuri.org/">)"},
      {"soapAction absent", R"(soapAction="http://tempuri.org/CalcPrecoPrazo" )", "", "",
       "\"http://tempuri.org/CalcPrecoPrazo\"", R"(<CalcPrecoPrazo xmlns="http://tempuri.org/">)"},
      {"input body namespace", R"(<wsdl:input>
        <soap:body use="literal" />)",
       R"(<wsdl:input>
        <soap:body use="literal" namespace="urn:operations" />)",
       "", "\"http://tempuri.org/CalcPrecoPrazo\"", R"(<CalcPrecoPrazo xmlns="urn:operations">)"},
      {"port without a SOAP address", soap_address, "", endpoint_message, "", ""},
      {"service name differing in case", R"(<wsdl:service name="CalcPrecoPrazoWS">)",
       R"(<wsdl:service name="calcprecoprazows">)", endpoint_message, "", ""},
      {"endpoint of another scheme", soap_address,
       R"(<soap:address location="ftp://127.0.0.1/calculador/CalcPrecoPrazo.asmx" />)",
       "Invalid url 'ftp://127.0.0.1/calculador/CalcPrecoPrazo.asmx' - only supports 'http' and "
       "'https' schemes",
       "", ""},
      {"root not a definitions element", "wsdl:definitions", "wsdl:description",
       "Interface not supported", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string description = AsmxDescription();
    // Checked first so a case whose source text is absent cannot pass on an unedited description.
    ASSERT_NE(description.find(c.from), std::string::npos);
    ReplaceAll(description, c.from, c.to);
    site.Serve(kPath, description);
    ServiceProxy proxy(Settings());
    const int posts_before = site.Count("POST");
    if (!c.failure.empty()) {
      // The same failure on the second call shows it is not turned into another error, and no POST
      // follows.
      for (int call = 0; call < 2; ++call) EXPECT_EQ(FailureOf(proxy.Contract()), c.failure);
      EXPECT_EQ(site.Count("POST"), posts_before);
      continue;
    }
    EXPECT_TRUE(DefaultQuery(proxy.Contract()));
    auto posts = site.Requests("POST");
    ASSERT_EQ(static_cast<int>(posts.size()), posts_before + 1);
    EXPECT_EQ(posts.back().soap_action, c.soap_action);
    EXPECT_NE(posts.back().body.find(c.operation_element), std::string::npos) << posts.back().body;
  }
}

// An import document around `content`, importing `next` when it is not empty.
std::string ImportedDefinitions(const std::string& content, const std::string& next = "") {
  // The import, when present, precedes the content, and carries the placeholder so it resolves to
  // this site.
  return R"(<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/")"
         R"( xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:tns="http://tempuri.org/")"
         R"( targetNamespace="http://tempuri.org/">)" +
         (next.empty() ? ""
                       : R"(<wsdl:import namespace="http://tempuri.org/" location="{{ADDRESS}})" +
                             next + R"(" />)") +
         content + "</wsdl:definitions>";
}

// The description with its binding cut out and imports of `paths` in its place; the
// binding (its SOAP action "urn:imported") is returned in `binding`.
std::string DescriptionImporting(const std::vector<std::string>& paths, std::string& binding) {
  std::string main = AsmxDescription();
  const auto binding_start = main.find(R"(<wsdl:binding name="CalcPrecoPrazoWSSoap")");
  // 15 is the length of "</wsdl:binding>", so the cut includes the closing tag.
  const auto binding_end = main.find("</wsdl:binding>", binding_start) + 15;
  binding = main.substr(binding_start, binding_end - binding_start);
  ReplaceAll(binding, R"(soapAction="http://tempuri.org/CalcPrecoPrazo")",
             R"(soapAction="urn:imported")");
  main.erase(binding_start, binding_end - binding_start);
  std::string imports;
  for (const std::string& path : paths)
    imports +=
        R"(<wsdl:import namespace="http://tempuri.org/" location="{{ADDRESS}})" + path + R"(" />)";
  // The imports go just before the types element, keeping them ahead of the description's other
  // sections.
  ReplaceAll(main, "<wsdl:types>", imports + "<wsdl:types>");
  return main;
}

TEST_F(ProxyTest, ImportsAreFetchedOncePerCallHoweverManyLookupsReachThem) {
  // The binding sits at the end of a chain of imports; an import whose root is no WSDL
  // definitions element is passed over. The namespace and the action lookups both walk
  // the chain, and each call fetches every import once.
  std::string binding;
  site.Serve(kPath, DescriptionImporting({"/first.wsdl", "/page.html"}, binding));
  site.Serve("/first.wsdl", ImportedDefinitions("", "/second.wsdl"));
  site.Serve("/second.wsdl", ImportedDefinitions(binding));
  site.Serve("/page.html", "<html><body>not a description</body></html>");

  ServiceProxy proxy(Settings());
  for (int call = 1; call <= 2; ++call) {
    EXPECT_TRUE(DefaultQuery(proxy.Contract()));
    EXPECT_EQ(site.Requests("POST").back().soap_action, "\"urn:imported\"");
    for (const char* path : {"/first.wsdl", "/second.wsdl", "/page.html"})
      EXPECT_EQ(site.Count("GET", path), call) << path;
    // The main description stays loaded across calls while imports are fetched once per call, so
    // import GETs track the call number and the main GET stays at one.
    EXPECT_EQ(site.Count("GET", kPath), 1);
  }
}

TEST_F(ProxyTest, ImportsThatNestBeyondTheLoadsBoundFailTheCallNamingTheBound) {
  // Sixteen nested imports of some 600 KB each, every one well within the bounds of a
  // single document; the binding only in the last. Together they pass the bound of one
  // load, which fails the call before anything is posted.
  std::string binding;
  site.Serve(kPath, DescriptionImporting({"/nested/1"}, binding));
  // Fifteen levels carry this padding of about 600 KB (the last holds the binding), some 9,000,000
  // bytes together, past the 8388608-byte bound of one load though each document alone is far
  // below it.
  const std::string padding = "<!--" + std::string(600'000, 'x') + "-->";
  constexpr int kDepth = 16;
  for (int level = 1; level <= kDepth; ++level)
    site.Serve("/nested/" + std::to_string(level),
               ImportedDefinitions(level == kDepth ? binding : padding,
                                   level == kDepth ? "" : "/nested/" + std::to_string(level + 1)));

  ServiceProxy proxy(Settings());
  for (int call = 1; call <= 2; ++call) {
    try {
      DefaultQuery(proxy.Contract());
      ADD_FAILURE() << "the call succeeded";
    } catch (const EDescriptionLoadError& error) {
      EXPECT_EQ(
          error.Message().rfind("Unable to load WSDL File/Location: " + site.Url("/nested/1"), 0),
          0u)
          << error.Message();
      EXPECT_NE(error.Message().find(".  Error [The service description and its imports are more "
                                     "than 8388608 bytes in all]"),
                std::string::npos)
          << error.Message();
    }
    EXPECT_TRUE(site.Requests("POST").empty());
    // At most, not exactly, kDepth: the load may stop as soon as the bound is passed, before the
    // deepest levels are fetched.
    EXPECT_LE(site.Count("GET", "/nested/"), call * kDepth);
  }
}

// With URL set, the WSDL location pointing nowhere is never fetched: no GET at all, and the action
// falls back to the tempuri namespace.
TEST_F(ProxyTest, ConfiguredUrlIsTheEndpointWithoutAnyDescription) {
  ProxySettings settings;
  settings.WSDLLocation = site.Url("/nowhere?WSDL");
  settings.URL = site.Url(kPath);
  ServiceProxy proxy(settings);
  auto result = DefaultQuery(proxy.Contract());
  ASSERT_TRUE(result);
  EXPECT_EQ(site.Count("GET"), 0);
  auto posts = site.Requests("POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, kWorkedExampleRequest);
  EXPECT_EQ(posts[0].soap_action, "\"http://tempuri.org/CalcPrecoPrazo\"");
}

}  // namespace
}  // namespace consulta
