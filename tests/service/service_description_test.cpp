/*
 * Tests ServiceDescription, which loads a service description on the first lookup through a fetch
 * callable, or from disk for a local path. It answers four lookups: a port's binding, the SOAP
 * action and input namespace of an operation, and the endpoint address. FakeWeb plays the network
 * from a URL-to-text map and counts each fetch, so the tests can check when loads and imports
 * happen. Where the document does not answer, the expected values come from the registered
 * contract's defaults, which the fixture registers once per suite. The tests also cover load
 * failures, prefix resolution, import search order and limits, and reading imports once per
 * CallScope.
 */
#include "consulta/service_description.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "consulta/errors.h"
#include "consulta/installation_settings.h"
#include "consulta/registry.h"
#include "fixtures.h"
#include "thrown_message.h"
#include "xml/xml_reader.h"

namespace consulta {
namespace {

// The description's location. Each test maps it in FakeWeb to the document under test.
constexpr const char* kLocation = "http://wsdl.test/calculador/CalcPrecoPrazo.asmx?WSDL";
constexpr const char* kService = "CalcPrecoPrazoWS";
constexpr const char* kPort = "CalcPrecoPrazoWSSoap";
constexpr const char* kOperation = "CalcPrecoPrazo";
constexpr const char* kAddress = "http://service.test/calculador/CalcPrecoPrazo.asmx";

using consulta::testing::ReadWholeFile;
using consulta::testing::ReplaceAll;
using consulta::testing::ThrownMessage;

// The description an .asmx service of this contract publishes, with its address filled in.
std::string AsmxDescription(const std::string& address = "http://service.test") {
  // The template lives in the test data directory, not the fixtures directory that the local-file
  // tests read.
  std::string text =
      ReadWholeFile(std::string(CONSULTA_TEST_DATA_DIR) + "/calcprecoprazo-asmx.wsdl");
  ReplaceAll(text, "{{ADDRESS}}", address);
  return text;
}

// A small description document around `content`.
std::string Wsdl(const std::string& content, const std::string& extra_declarations = "") {
  // The root declares the wsdl, soap and tns prefixes at the definitions element.
  // extra_declarations goes into that same start tag because prefixes declared deeper are not
  // resolved.
  return R"(<?xml version="1.0"?><wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/")"
         R"( xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:tns="http://tempuri.org/")"
         R"( targetNamespace="http://tempuri.org/" )" +
         extra_declarations + ">" + content + "</wsdl:definitions>";
}

// The port's binding attribute uses the tns prefix, which the prefix tests rewrite. The address
// parameter lets the import tests tell which document answered.
std::string SoapService(const std::string& address = kAddress) {
  return R"(<wsdl:service name="CalcPrecoPrazoWS"><wsdl:port name="CalcPrecoPrazoWSSoap" )"
         R"(binding="tns:CalcPrecoPrazoWSSoap"><soap:address location=")" +
         address + R"(" /></wsdl:port></wsdl:service>)";
}

// An empty action or namespace is written as an empty attribute, and the lookups then fall back to
// the registration's defaults.
std::string SoapBinding(const std::string& action, const std::string& body_namespace = "") {
  return R"(<wsdl:binding name="CalcPrecoPrazoWSSoap" type="tns:CalcPrecoPrazoWSSoap">)"
         R"(<wsdl:operation name="CalcPrecoPrazo"><soap:operation soapAction=")" +
         action + R"(" /><wsdl:input><soap:body use="literal" namespace=")" + body_namespace +
         R"(" /></wsdl:input></wsdl:operation></wsdl:binding>)";
}

// Serves documents by URL and counts the fetches; an unknown URL fails like a 404.
struct FakeWeb {
  // Content served by exact URL. A URL missing from the map is a 404.
  std::map<std::string, std::string> documents;
  // Incremented before the lookup, so failed fetches count too. Reading with operator[] gives 0
  // for a URL never fetched.
  std::map<std::string, int> fetches;

  // The callable captures this, so the FakeWeb must outlive every description built with it.
  DocumentFetch Fetch() {
    return [this](const std::string& url) -> std::string {
      ++fetches[url];
      auto it = documents.find(url);
      // The same exception kind a real HTTP failure raises, so the load message wraps "Not Found
      // (404) - '<url>'".
      if (it == documents.end()) throw ESOAPHTTPException("Not Found (404) - '" + url + "'");
      return it->second;
    };
  }
};

class ServiceDescriptionTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. Every test's lookups then see this contract through
  // ContractRegistration().
  static void SetUpTestSuite() { RegisterCalcPrecoPrazoContract(InstallationServiceNamespace()); }

  // Expected actions are computed from the registration rather than written out, so the tests
  // follow whatever default template it holds.
  std::string DefaultAction() const {
    return DefaultSoapAction(ContractRegistration(), kOperation);
  }
  std::string ServiceNamespace() const { return ContractRegistration().namespace_uri; }
  // The registration a proxy hands to the lookups.
  static InterfaceRegistration Contract() { return ContractRegistration(); }

  // gtest builds a fresh fixture for each test, so documents and fetch counts never carry over
  // between tests.
  FakeWeb web;
};

TEST_F(ServiceDescriptionTest, AsmxDescriptionGivesTheSoapPortsLookups) {
  web.documents[kLocation] = AsmxDescription();
  ServiceDescription description(kLocation, web.Fetch());
  // Constructing a description fetches nothing. The load waits for the first lookup.
  EXPECT_FALSE(description.IsLoaded());

  auto binding = description.Binding(kService, kPort);
  ASSERT_TRUE(binding);
  EXPECT_EQ(*binding, "tns:CalcPrecoPrazoWSSoap");
  // The expected namespace here is the registration's, not a literal.
  EXPECT_EQ(description.OperationNamespace(binding, kOperation, Contract()), ServiceNamespace());
  EXPECT_EQ(description.SoapAction(binding, kOperation, Contract()),
            "http://tempuri.org/CalcPrecoPrazo");
  // A second operation of the same binding gets its own action from the document.
  EXPECT_EQ(description.SoapAction(binding, "CalcPrazo", Contract()),
            "http://tempuri.org/CalcPrazo");
  EXPECT_EQ(description.Endpoint(kService, kPort), kAddress);
  // Loaded once and kept: the lookups of a second call fetch nothing.
  description.Binding(kService, kPort);
  // Repeated lookups reuse the loaded document: the fetch count below stays at 1.
  description.Endpoint(kService, kPort);
  EXPECT_TRUE(description.IsLoaded());
  EXPECT_EQ(web.fetches[kLocation], 1);
}

TEST_F(ServiceDescriptionTest, RealDescriptionsFromLocalFiles) {
  for (const char* file : {"real.wsdl", "wsdl-2017-11-crlf.wsdl"}) {
    SCOPED_TRACE(file);
    const std::string path = std::string(CONSULTA_FIXTURES_DIR) + "/" + file;
    // A local path is read from disk; the fetch must not be used.
    ServiceDescription description(path, [](const std::string& url) -> std::string {
      ADD_FAILURE() << "fetched " << url;
      return {};
    });
    auto binding = description.Binding(kService, kPort);
    ASSERT_TRUE(binding);
    EXPECT_EQ(*binding, "tns:CalcPrecoPrazoWSSoap");
    EXPECT_EQ(description.SoapAction(binding, kOperation, Contract()),
              "http://tempuri.org/CalcPrecoPrazo");
    EXPECT_EQ(description.SoapAction(binding, "CalcPrecoFAC", Contract()),
              "http://tempuri.org/CalcPrecoFAC");
    EXPECT_EQ(description.OperationNamespace(binding, kOperation, Contract()),
              "http://tempuri.org/");
    EXPECT_EQ(description.Endpoint(kService, kPort),
              "http://ws.correios.com.br/calculador/CalcPrecoPrazo.asmx");
    // The SOAP 1.2 port has no SOAP 1.1 address.
    EXPECT_EQ(ThrownMessage([&] { description.Endpoint(kService, "CalcPrecoPrazoWSSoap12"); }),
              "Unable to retrieve the URL endpoint for Service/Port "
              "'CalcPrecoPrazoWS'/'CalcPrecoPrazoWSSoap12' from WSDL '" +
                  path + "'");
  }
}

TEST_F(ServiceDescriptionTest, LocationIsTrimmedAndItsSchemeReadWithoutRegardToCase) {
  // Whitespace on both sides is stripped before fetching. The upper-case scheme is still
  // recognised as remote, so the fetch is used rather than the disk.
  const std::string configured = " \t HTTPS://wsdl.test/d?WSDL \r\n";
  web.documents["HTTPS://wsdl.test/d?WSDL"] = AsmxDescription();
  ServiceDescription description(configured, web.Fetch());
  EXPECT_EQ(description.Endpoint(kService, kPort), kAddress);
  // Location() keeps the text exactly as configured, whitespace included.
  EXPECT_EQ(description.Location(), configured);
}

// Gives the parser's own message for these bytes, so the expected load message needn't hard-code
// it. "(parsed)" only appears if the bytes parse, which would make the case fail.
std::string ParseMessage(const std::string& bytes) {
  try {
    xml::ParseDocument(bytes);
  } catch (const EDOMParseError& error) {
    return error.Message();
  }
  return "(parsed)";
}

// Each cause of failure is wrapped as "Unable to load WSDL File/Location: <location>.  Error
// [<inner>]", with two spaces before Error.
TEST_F(ServiceDescriptionTest, FailedLoadsAreWrappedAndTriedAgainOnTheNextLookup) {
  const std::string malformed =
      "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">\n"
      "<unclosed></wsdl:definitions>";
  struct Case {
    const char* name;
    std::function<std::string()> reply;
    std::string inner;
  };
  const std::vector<Case> cases = {
      {"404", []() -> std::string { throw ESOAPHTTPException("Not Found (404) - 'x'"); },
       "Not Found (404) - 'x'"},
      {"zero bytes", [] { return std::string(); }, "Empty document"},
      {"malformed", [&] { return malformed; }, ParseMessage(malformed)},
      {"network attach", []() -> std::string { throw EAbort(); }, "Operation aborted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fetches = 0;
    ServiceDescription description(kLocation, [&](const std::string&) {
      ++fetches;
      return c.reply();
    });
    const std::string expected = std::string("Unable to load WSDL File/Location: ") + kLocation +
                                 ".  Error [" + c.inner + "]";
    EXPECT_EQ(ThrownMessage([&] { description.Binding(kService, kPort); }), expected);
    EXPECT_FALSE(description.IsLoaded());
    // EnsureLoaded retries the load and gives the same wrapped message.
    EXPECT_EQ(ThrownMessage([&] { description.EnsureLoaded(); }), expected);
    // A kind of its own, which front ends tell apart without reading the message.
    EXPECT_THROW(description.EnsureLoaded(), EDescriptionLoadError);
    // Binding, EnsureLoaded and the EXPECT_THROW call each fetch again: a failed load keeps
    // nothing and is retried on every call.
    EXPECT_EQ(fetches, 3);
  }
  EXPECT_NE(ParseMessage(malformed).find("\r\nLine: 2\r\n<unclosed></wsdl:definitions>"),
            std::string::npos);
}

TEST_F(ServiceDescriptionTest, MissingLocalFileGivesTheLoadMessageWithTheFileError) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "consulta-no-such-description.wsdl").string();
  ServiceDescription description(path, web.Fetch());
  const std::string message = ThrownMessage([&] { description.Endpoint(kService, kPort); });
  // rfind with position 0 checks only the start of the message, because the system's text after
  // the file error may vary.
  EXPECT_EQ(message.rfind("Unable to load WSDL File/Location: " + path +
                              ".  Error [Cannot open file \"" + path + "\".",
                          0),
            0u)
      << message;
  // A local path never touches the fetch, not even when the file is missing.
  EXPECT_TRUE(web.fetches.empty());
}

TEST_F(ServiceDescriptionTest, RootOtherThanDefinitionsIsNotSupportedAndStaysLoaded) {
  // An HTML root, a definitions element in the SOAP binding namespace, and a WSDL 2.0 style
  // description root.
  for (const char* root :
       {"<html><body/></html>", "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/soap/'/>",
        "<wsdl:description xmlns:wsdl='http://schemas.xmlsoap.org/wsdl/'/>"}) {
    SCOPED_TRACE(root);
    FakeWeb site;
    site.documents[kLocation] = root;
    ServiceDescription description(kLocation, site.Fetch());
    // An unsupported root is not a load failure: it gives "Interface not supported", without the
    // load wrapper.
    EXPECT_EQ(ThrownMessage([&] { description.Binding(kService, kPort); }),
              "Interface not supported");
    EXPECT_EQ(ThrownMessage([&] { description.Endpoint(kService, kPort); }),
              "Interface not supported");
    // The document still counts as loaded and is fetched once. Unlike a failed load, the
    // unsupported result is kept rather than retried.
    EXPECT_TRUE(description.IsLoaded());
    EXPECT_EQ(site.fetches[kLocation], 1);
  }
  // The WSDL namespace is compared without regard to case.
  web.documents[kLocation] =
      "<d:definitions xmlns:d='HTTP://Schemas.XmlSoap.org/WSDL/'><d:service "
      "name='S'/></d:definitions>";
  ServiceDescription description(kLocation, web.Fetch());
  // The service exists but has no port P, so Binding returns an empty optional instead of
  // throwing.
  EXPECT_FALSE(description.Binding("S", "P"));
}

TEST_F(ServiceDescriptionTest, SoapActionAndInputNamespaceWithTheirFallbacks) {
  struct Case {
    std::string action, body_namespace, want_action, want_namespace;
  };
  // Values present in the document are used as written. Empty ones fall back to the registration's
  // defaults.
  const std::vector<Case> cases = {
      {"urn:custom#Action", "urn:ops", "urn:custom#Action", "urn:ops"},
      {"", "", DefaultAction(), ServiceNamespace()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    FakeWeb site;
    site.documents[kLocation] = Wsdl(SoapBinding(c.action, c.body_namespace) + SoapService());
    ServiceDescription description(kLocation, site.Fetch());
    auto binding = description.Binding(kService, kPort);
    EXPECT_EQ(description.SoapAction(binding, kOperation, Contract()), c.want_action);
    EXPECT_EQ(description.OperationNamespace(binding, kOperation, Contract()), c.want_namespace);
  }
  // No soap:operation, no input: the defaults.
  web.documents[kLocation] =
      Wsdl(R"(<wsdl:binding name="CalcPrecoPrazoWSSoap"><wsdl:operation name="CalcPrecoPrazo"/>)"
           R"(</wsdl:binding>)" +
           SoapService());
  ServiceDescription description(kLocation, web.Fetch());
  auto binding = description.Binding(kService, kPort);
  EXPECT_EQ(description.SoapAction(binding, kOperation, Contract()), DefaultAction());
  EXPECT_EQ(description.OperationNamespace(binding, kOperation, Contract()), ServiceNamespace());
  // An unknown port has no binding: the defaults again.
  EXPECT_FALSE(description.Binding(kService, "Other"));
  // Passing no binding at all gives the same defaults, without an error.
  EXPECT_EQ(description.SoapAction(std::nullopt, kOperation, Contract()), DefaultAction());
  EXPECT_EQ(description.OperationNamespace(std::nullopt, kOperation, Contract()),
            ServiceNamespace());
  // The defaults are those of the registration handed in.
  InterfaceRegistration other = Contract();
  other.namespace_uri = "urn:other";
  // %operationName% in the template is replaced by the operation, so CalcPrecoPrazo gives
  // "urn:other#CalcPrecoPrazo".
  other.default_soap_action = "urn:other#%operationName%";
  EXPECT_EQ(description.SoapAction(binding, kOperation, other), "urn:other#CalcPrecoPrazo");
  EXPECT_EQ(description.OperationNamespace(binding, kOperation, other), "urn:other");
}

// A qualified name matches when its local part matches exactly and its prefix resolves to the
// binding's namespace. The namespace URI is compared without regard to case.
TEST_F(ServiceDescriptionTest, NamesCompareByLocalPartAndNamespaceOfTheirPrefix) {
  // The port's binding attribute against a binding named CalcPrecoPrazoWSSoap.
  struct Case {
    const char* name;
    std::string port_binding;
    std::string declarations;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"prefix of the target namespace", "tns:CalcPrecoPrazoWSSoap", "", true},
      {"no prefix", "CalcPrecoPrazoWSSoap", "", true},
      {"URI differing in case", "x:CalcPrecoPrazoWSSoap", R"(xmlns:x="HTTP://TEMPURI.ORG/")", true},
      {"other namespace", "x:CalcPrecoPrazoWSSoap", R"(xmlns:x="urn:other")", false},
      {"undeclared prefix", "nope:CalcPrecoPrazoWSSoap", "", false},
      {"local part differing in case", "tns:calcPrecoPrazoWSSoap", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWeb site;
    std::string service = SoapService();
    // Only the port's binding attribute changes. The binding element keeps its name in the target
    // namespace.
    ReplaceAll(service, "tns:CalcPrecoPrazoWSSoap", c.port_binding);
    site.documents[kLocation] = Wsdl(SoapBinding("urn:found") + service, c.declarations);
    ServiceDescription description(kLocation, site.Fetch());
    auto binding = description.Binding(kService, kPort);
    ASSERT_TRUE(binding);
    // Binding returns the attribute as written even when it resolves to nothing. The match decides
    // only whether the binding's own action is found.
    EXPECT_EQ(*binding, c.port_binding);
    EXPECT_EQ(description.SoapAction(binding, kOperation, Contract()),
              c.matches ? "urn:found" : DefaultAction());
  }
  // A prefix declared below the definitions element is not seen.
  web.documents[kLocation] = Wsdl(
      SoapBinding("urn:found") +
      R"(<wsdl:service name="CalcPrecoPrazoWS" xmlns:deep="http://tempuri.org/">)"
      R"(<wsdl:port name="CalcPrecoPrazoWSSoap" binding="deep:CalcPrecoPrazoWSSoap"/></wsdl:service>)");
  ServiceDescription description(kLocation, web.Fetch());
  // The deep prefix resolves to nothing, so no binding matches and the action falls back to the
  // default.
  EXPECT_EQ(description.SoapAction(description.Binding(kService, kPort), kOperation, Contract()),
            DefaultAction());
}

TEST_F(ServiceDescriptionTest, EndpointNeedsAPortWithASoapAddress) {
  const std::string endpoint_message =
      std::string(
          "Unable to retrieve the URL endpoint for Service/Port "
          "'CalcPrecoPrazoWS'/'CalcPrecoPrazoWSSoap' from WSDL '") +
      kLocation + "'";
  struct Case {
    const char* name;
    std::string document;
    // An expected empty endpoint would be read as a failure, so no case may expect one.
    std::string want;  // endpoint, or the message
  };
  std::string no_address = AsmxDescription();
  ReplaceAll(no_address,
             R"(<soap:address location="http://service.test/calculador/CalcPrecoPrazo.asmx" />)",
             "");
  std::string case_differs = AsmxDescription();
  ReplaceAll(case_differs, R"(name="CalcPrecoPrazoWS")", R"(name="CalcPrecoPrazoWs")");
  std::string soap12_only = AsmxDescription();
  // Only a SOAP 1.1 address counts. A soap12:address leaves the port without an endpoint.
  ReplaceAll(soap12_only, "<soap:address", "<soap12:address");
  std::string no_location = AsmxDescription();
  ReplaceAll(no_location,
             R"(<soap:address location="http://service.test/calculador/CalcPrecoPrazo.asmx" />)",
             "<soap:address />");
  const std::vector<Case> cases = {
      {"port without a SOAP address", no_address, endpoint_message},
      {"service name differing in case", case_differs, endpoint_message},
      {"only a SOAP 1.2 address", soap12_only, endpoint_message},
      {"address without location", no_location, endpoint_message},
      {"first matching port without address passed over",
       Wsdl(R"(<wsdl:service name="CalcPrecoPrazoWS"><wsdl:port name="CalcPrecoPrazoWSSoap"/>)"
            R"(</wsdl:service>)" +
            SoapService("http://second.test/x")),
       "http://second.test/x"},
      {"other scheme is handed on as written", Wsdl(SoapService("ftp://service.test/x")),
       "ftp://service.test/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWeb site;
    site.documents[kLocation] = c.document;
    ServiceDescription description(kLocation, site.Fetch());
    std::string got;
    // got stays empty when the lookup throws, so the comparison then uses the message instead.
    std::string message = ThrownMessage([&] { got = description.Endpoint(kService, kPort); });
    EXPECT_EQ(got.empty() ? message : got, c.want);
  }
}

std::string Import(const std::string& location) {
  // Every import declares the target namespace; only its location differs between calls.
  return R"(<wsdl:import namespace="http://tempuri.org/" location=")" + location + R"("/>)";
}

TEST_F(ServiceDescriptionTest, ImportsAreSearchedInTheirOrdersAndLoadedForEachLookup) {
  // The binding sits in two imports; the SOAP action comes from the last import, the
  // endpoint from the first; a non-WSDL import is passed over.
  web.documents[kLocation] = Wsdl(Import("http://wsdl.test/a") + Import("http://wsdl.test/html") +
                                  Import("http://wsdl.test/b") + SoapService());
  web.documents["http://wsdl.test/a"] =
      Wsdl(SoapBinding("urn:from-a", "urn:ns-a") + SoapService("http://a.test/"));
  web.documents["http://wsdl.test/b"] =
      Wsdl(SoapBinding("urn:from-b", "urn:ns-b") + SoapService("http://b.test/"));
  web.documents["http://wsdl.test/html"] = "<html/>";
  ServiceDescription description(kLocation, web.Fetch());
  auto binding = description.Binding(kService, kPort);
  EXPECT_EQ(description.SoapAction(binding, kOperation, Contract()), "urn:from-b");
  EXPECT_EQ(description.OperationNamespace(binding, kOperation, Contract()), "urn:ns-b");
  // The search for a binding's action goes through the imports from last to first and stops at the
  // first answer, so a is never fetched.
  EXPECT_EQ(web.fetches["http://wsdl.test/a"], 0);             // b answered first
  // Once for SoapAction and once for OperationNamespace: outside a CallScope imports are not kept
  // between lookups.
  EXPECT_EQ(web.fetches["http://wsdl.test/b"], 2);             // loaded again by each lookup
  EXPECT_EQ(description.Endpoint(kService, kPort), kAddress);  // the main document answers

  // Endpoint only in the imports: document order, the first one that has it.
  web.documents[kLocation] = Wsdl(Import("http://wsdl.test/html") + Import("http://wsdl.test/a") +
                                  Import("http://wsdl.test/b"));
  ServiceDescription imported_only(kLocation, web.Fetch());
  // The endpoint search goes through the imports in document order. The HTML import is skipped,
  // and a answers before b is read.
  EXPECT_EQ(imported_only.Endpoint(kService, kPort), "http://a.test/");
  EXPECT_EQ(*imported_only.Binding(kService, kPort), "tns:CalcPrecoPrazoWSSoap");
  // Endpoint and Binding each read the HTML import once before a answered them.
  EXPECT_EQ(web.fetches["http://wsdl.test/html"], 2);
  EXPECT_EQ(web.fetches["http://wsdl.test/b"], 2);  // not reached by these lookups
}

TEST_F(ServiceDescriptionTest, ImportFailuresCyclesAndLocalFilesFromRemoteDocuments) {
  // An import that cannot be loaded fails the lookup with the load message for it.
  web.documents[kLocation] = Wsdl(Import(" http://wsdl.test/missing") + SoapService());
  ServiceDescription failing(kLocation, web.Fetch());
  // The main document has the service, so no import is read and the bad import goes unnoticed.
  EXPECT_EQ(failing.Endpoint(kService, kPort), kAddress);  // no import needed
  EXPECT_EQ(ThrownMessage([&] {
              failing.SoapAction(failing.Binding(kService, kPort), kOperation, Contract());
            }),
            "Unable to load WSDL File/Location:  http://wsdl.test/missing.  Error [Not Found "
            "(404) - 'http://wsdl.test/missing']");
  // An import failure does not undo the main document's load.
  EXPECT_TRUE(failing.IsLoaded());

  // Documents that import each other (and themselves) end the search.
  web.documents[kLocation] = Wsdl(Import(kLocation) + Import("http://wsdl.test/c") + SoapService());
  web.documents["http://wsdl.test/c"] = Wsdl(Import(kLocation) + Import("http://wsdl.test/c"));
  ServiceDescription cyclic(kLocation, web.Fetch());
  EXPECT_EQ(cyclic.SoapAction(cyclic.Binding(kService, kPort), kOperation, Contract()),
            DefaultAction());

  // A description fetched over the network may not make the client read local files.
  const std::string local = std::string(CONSULTA_FIXTURES_DIR) + "/real.wsdl";
  // The import names a local file inside a document fetched over the network. That import is
  // refused and is not read from disk.
  web.documents[kLocation] = Wsdl(Import(local) + SoapService());
  ServiceDescription remote(kLocation, web.Fetch());
  EXPECT_EQ(ThrownMessage([&] {
              remote.SoapAction(remote.Binding(kService, kPort), kOperation, Contract());
            }),
            "Unable to load WSDL File/Location: " + local +
                ".  Error [A description fetched over the network may not name a local file]");
}

TEST_F(ServiceDescriptionTest, LocalDescriptionMayImportALocalFile) {
  // The process id in the name keeps test runs in separate processes from sharing the temporary
  // file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("consulta-description-test-" + std::to_string(::getpid()) + ".wsdl");
  {
    std::ofstream file(path, std::ios::binary);
    // The service element has no ports, so both the binding and the endpoint must come from the
    // imported local file.
    file << Wsdl(Import(std::string(CONSULTA_FIXTURES_DIR) + "/real.wsdl") +
                 R"(<wsdl:service name="CalcPrecoPrazoWS"/>)");
  }
  ServiceDescription description(path.string(), web.Fetch());
  auto binding = description.Binding(kService, kPort);
  EXPECT_EQ(description.SoapAction(binding, "CalcPrazo", Contract()),
            "http://tempuri.org/CalcPrazo");
  EXPECT_EQ(description.Endpoint(kService, kPort),
            "http://ws.correios.com.br/calculador/CalcPrecoPrazo.asmx");
  // EXPECT failures do not abort the test, so the file is removed even when a check fails.
  std::filesystem::remove(path);
}

// The answer of one lookup as text, or the message it fails with.
using Lookup = std::function<std::string(ServiceDescription&)>;
// Turns a thrown library exception into text, so an answer and a failure can be compared in the
// same way.
std::string Answer(const Lookup& lookup, ServiceDescription& description) {
  try {
    return lookup(description);
  } catch (const Exception& error) {
    return "failed: " + error.Message();
  }
}

std::string BindingText(const std::optional<std::string>& binding) {
  return binding ? "binding " + *binding : "no binding";
}

// Answers kept from one load must match those from a load made just for that lookup, in either
// order of asking.
TEST_F(ServiceDescriptionTest, AnswersKeptFromOneLoadAreThoseWorkedOutAfresh) {
  web.documents[kLocation] = AsmxDescription();
  const std::string soap12 = "tns:CalcPrecoPrazoWSSoap12";
  const std::vector<std::pair<const char*, Lookup>> lookups = {
      {"binding", [](auto& d) { return BindingText(d.Binding(kService, kPort)); }},
      {"binding, SOAP 1.2 port",
       [](auto& d) { return BindingText(d.Binding(kService, "CalcPrecoPrazoWSSoap12")); }},
      {"binding, unknown port", [](auto& d) { return BindingText(d.Binding(kService, "P")); }},
      {"binding, unknown service", [](auto& d) { return BindingText(d.Binding("S", kPort)); }},
      {"action",
       [](auto& d) { return d.SoapAction(d.Binding(kService, kPort), kOperation, Contract()); }},
      {"action, other operation",
       [](auto& d) { return d.SoapAction(d.Binding(kService, kPort), "CalcPrazo", Contract()); }},
      {"action, SOAP 1.2 binding",
       [&](auto& d) { return d.SoapAction(soap12, "CalcPrazo", Contract()); }},
      {"action, no binding",
       [](auto& d) { return d.SoapAction(std::nullopt, "CalcPrazo", Contract()); }},
      {"action, empty binding", [](auto& d) { return d.SoapAction("", kOperation, Contract()); }},
      {"namespace",
       [](auto& d) {
         return d.OperationNamespace(d.Binding(kService, kPort), kOperation, Contract());
       }},
      {"namespace, SOAP 1.2 binding",
       [&](auto& d) { return d.OperationNamespace(soap12, kOperation, Contract()); }},
      {"endpoint", [](auto& d) { return d.Endpoint(kService, kPort); }},
      {"endpoint, SOAP 1.2 port",
       [](auto& d) { return d.Endpoint(kService, "CalcPrecoPrazoWSSoap12"); }},
      {"endpoint, port named like a binding",
       [&](auto& d) { return d.Endpoint(kService, soap12); }},
  };
  // Each lookup first, on a description of its own; then all of them on one description,
  // forwards and backwards, so that every answer is asked for again after the others.
  std::vector<std::string> fresh;
  // Each fresh description loads once for its single lookup, even one that passes no binding.
  for (const auto& [name, lookup] : lookups) {
    ServiceDescription description(kLocation, web.Fetch());
    fresh.push_back(Answer(lookup, description));
  }
  ServiceDescription kept(kLocation, web.Fetch());
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < lookups.size(); ++i) {
      // Round 0 goes forwards and round 1 goes backwards. With 14 lookups, round 1 asks index 13
      // first and index 0 last.
      const std::size_t at = round == 0 ? i : lookups.size() - 1 - i;
      SCOPED_TRACE(lookups[at].first);
      EXPECT_EQ(Answer(lookups[at].second, kept), fresh[at]);
    }
  }
  // 14 fresh loads plus a single load for kept across both rounds: 15 fetches.
  EXPECT_EQ(web.fetches[kLocation], static_cast<int>(lookups.size()) + 1);
}

TEST_F(ServiceDescriptionTest, AnswersComeFromTheLoadThatSucceededAndImportsAreSearchedAfresh) {
  // A failed load keeps nothing: the answers are those of the load that succeeds later.
  int loads = 0;
  ServiceDescription reloaded(kLocation, [&](const std::string&) -> std::string {
    // Only the first fetch fails. Every later one returns the template with a different address.
    if (++loads == 1) throw ESOAPHTTPException("Not Found (404) - 'x'");
    return AsmxDescription("http://second.test");
  });
  // Only checks that the first lookup threw; its message is tested elsewhere.
  EXPECT_NE(ThrownMessage([&] { reloaded.Endpoint(kService, kPort); }), "(no error)");
  // The retry's answer comes from the second fetch, not from anything left over by the failure.
  EXPECT_EQ(reloaded.Endpoint(kService, kPort),
            "http://second.test/calculador/CalcPrecoPrazo.asmx");

  // With imports, every lookup fetches them again and answers from what it fetched.
  web.documents[kLocation] = Wsdl(Import("http://wsdl.test/b") + SoapService());
  web.documents["http://wsdl.test/b"] = Wsdl(SoapBinding("urn:first", "urn:ns-first"));
  ServiceDescription imports(kLocation, web.Fetch());
  const auto binding = imports.Binding(kService, kPort);
  EXPECT_EQ(imports.SoapAction(binding, kOperation, Contract()), "urn:first");
  // Changing the import between lookups is seen because each lookup reads the import afresh.
  web.documents["http://wsdl.test/b"] = Wsdl(SoapBinding("urn:second", "urn:ns-second"));
  EXPECT_EQ(imports.SoapAction(binding, kOperation, Contract()), "urn:second");
  EXPECT_EQ(imports.OperationNamespace(binding, kOperation, Contract()), "urn:ns-second");
  // Binding is answered by the main document. The two SoapAction calls and the OperationNamespace
  // call each read b once.
  EXPECT_EQ(web.fetches["http://wsdl.test/b"], 3);
  EXPECT_EQ(web.fetches[kLocation], 1);
}

// Binding for an unknown port searches every import in document order. None of them describes
// anything, so the search reaches the cap.
TEST_F(ServiceDescriptionTest, OneLoadReadsAtMostSixtyFourDocumentsAcrossItsImports) {
  // Sixty-three imports are read beside the description; the next one is refused unread.
  std::string imports;
  for (int i = 1; i <= 64; ++i) {
    const std::string location = "http://wsdl.test/" + std::to_string(i);
    // Each import parses but is not a description, so the search passes over it and goes on to the
    // next.
    web.documents[location] = "<not-a-description/>";
    imports += Import(location);
  }
  web.documents[kLocation] = Wsdl(imports + SoapService());
  ServiceDescription description(kLocation, web.Fetch());
  EXPECT_EQ(ThrownMessage([&] { description.Binding(kService, "NoSuchPort"); }),
            "Unable to load WSDL File/Location: http://wsdl.test/64.  Error [The service "
            "description imports more than 63 documents]");
  EXPECT_EQ(web.fetches["http://wsdl.test/63"], 1);
  EXPECT_EQ(web.fetches["http://wsdl.test/64"], 0);
}

TEST_F(ServiceDescriptionTest, ACallReadsEachImportOnceAndTheNextCallAfresh) {
  web.documents[kLocation] = Wsdl(Import("http://wsdl.test/b") + SoapService());
  web.documents["http://wsdl.test/b"] = Wsdl(SoapBinding("urn:first", "urn:ns-first"));
  ServiceDescription description(kLocation, web.Fetch());
  {
    // Inside this scope each import is read at most once and reused by every lookup. The scope
    // must stay alive across the lookups.
    const ServiceDescription::CallScope call(description);
    const auto binding = description.Binding(kService, kPort);
    EXPECT_EQ(description.OperationNamespace(binding, kOperation, Contract()), "urn:ns-first");
    web.documents["http://wsdl.test/b"] = Wsdl(SoapBinding("urn:second", "urn:ns-second"));
    // The import as this call read it.
    EXPECT_EQ(description.SoapAction(binding, kOperation, Contract()), "urn:first");
    EXPECT_EQ(web.fetches["http://wsdl.test/b"], 1);
    // A call made side by side on another thread reads the imports for itself.
    std::thread([&] {
      const ServiceDescription::CallScope other(description);
      EXPECT_EQ(description.SoapAction(binding, kOperation, Contract()), "urn:second");
      EXPECT_EQ(description.OperationNamespace(binding, kOperation, Contract()), "urn:ns-second");
    }).join();
    // The thread's two lookups share the single read made under its own scope.
    EXPECT_EQ(web.fetches["http://wsdl.test/b"], 2);
  }
  // A new scope after the first one ended reads the import again.
  const ServiceDescription::CallScope next_call(description);
  EXPECT_EQ(description.SoapAction(description.Binding(kService, kPort), kOperation, Contract()),
            "urn:second");
  EXPECT_EQ(web.fetches["http://wsdl.test/b"], 3);
  // The main document was loaded once and kept across all scopes. Only imports are read again for
  // each call.
  EXPECT_EQ(web.fetches[kLocation], 1);
}

}  // namespace
}  // namespace consulta
