// The proxy against servers that misbehave on purpose: hostile replies and descriptions,
// servers that stall, trickle, cut or lie about their replies, and endless
// authentication demands. Every case must end in its error within a bounded time and
// memory, and the same proxy must then serve a sound call.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "consulta/errors.h"
#include "consulta/installation_settings.h"
#include "consulta/proxy.h"
#include "consulta/registry.h"
#include "fixtures.h"
#include "memory_in_child.h"
#include "scripted_server.h"

namespace consulta {
namespace {

using consulta::testing::RawRequest;
using consulta::testing::RawResponse;
using consulta::testing::ScriptedConnection;
using consulta::testing::ScriptedServer;
using std::chrono::milliseconds;

constexpr const char* kPath = "/calculador/CalcPrecoPrazo.asmx";
constexpr const char* kAction = "http://tempuri.org/CalcPrecoPrazo";

// Time-outs injected into the proxy, short so that the cases run in seconds.
constexpr milliseconds kStall{1000};
constexpr milliseconds kExchangeLimit{3000};
constexpr milliseconds kCallLimit{5000};
constexpr std::size_t kReplyBound = 1024 * 1024;
// What any case may take at most, time-outs included, on a loaded machine.
constexpr milliseconds kCaseTimeBound{10'000};
// What the process's peak resident memory may grow by in one case.
constexpr long kMemoryBoundKiB = 64 * 1024;
// An expected kind of failure that lets the HTTP client choose how it fails.
constexpr const char* kAnyError = "any error";

std::string Repeat(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

using consulta::testing::ReplaceAll;

std::string SoundReply() {
  return consulta::testing::ReadFixture("reply-soap-olist-2017-04-two-services.xml");
}

// The description of the price service, naming `address` as the service's host.
std::string SoundDescription(const std::string& address) {
  std::string description = consulta::testing::ReadWholeFile(std::string(CONSULTA_TEST_DATA_DIR) +
                                                             "/calcprecoprazo-asmx.wsdl");
  ReplaceAll(description, "{{ADDRESS}}", address);
  return description;
}

// An envelope whose body holds `inside` within the response element; `prolog` goes
// before the envelope (a document type declaration, for instance).
std::string Envelope(const std::string& inside, const std::string& prolog = {}) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + prolog +
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<CalcPrecoPrazoResponse xmlns=\"http://tempuri.org/\">" +
         inside + "</CalcPrecoPrazoResponse></soap:Body></soap:Envelope>";
}

// The classic entity bomb: ten references per level, `levels` levels.
std::string LaughsDoctype(const std::string& root, int levels) {
  std::string doctype = "<!DOCTYPE " + root + " [<!ENTITY lol0 \"lol\">";
  for (int i = 1; i <= levels; ++i)
    doctype += "<!ENTITY lol" + std::to_string(i) + " \"" +
               Repeat("&lol" + std::to_string(i - 1) + ";", 10) + "\">";
  return doctype + "]>";
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A price site on loopback whose description and POST answers a test sets; every
// connection is served by one script, and the site counts the POSTs it has seen.
class HostileSite {
 public:
  // What the site does with a POST (the `post`-th of the run); false closes the
  // connection after it.
  using PostScript = std::function<bool(ScriptedConnection&, const RawRequest&, int post)>;

  HostileSite() : server_([this](ScriptedConnection& connection) { Serve(connection); }) { Heal(); }

  // Back to a sound description and sound answers.
  void Heal() {
    {
      std::lock_guard lock(mutex_);
      post_ = SoundPost;
    }
    std::string description = SoundDescription(server_.url(""));
    std::lock_guard lock(mutex_);
    description_ = [description](ScriptedConnection& connection) {
      return connection.Send(RawResponse(200, "OK", "text/xml; charset=utf-8", description));
    };
  }

  // The next POST gets a sound answer whatever the script says (a warm-up call).
  void AnswerNextPostSoundly() {
    std::lock_guard lock(mutex_);
    sound_next_ = true;
  }

  void SetDescription(std::string bytes) {
    SetDescriptionScript([bytes](ScriptedConnection& connection) {
      return connection.Send(RawResponse(200, "OK", "text/xml; charset=utf-8", bytes));
    });
  }
  void SetDescriptionScript(std::function<bool(ScriptedConnection&)> script) {
    std::lock_guard lock(mutex_);
    description_ = std::move(script);
  }
  void SetReply(std::string body) {
    SetPostScript([body](ScriptedConnection& connection, const RawRequest&, int) {
      return connection.Send(RawResponse(200, "OK", "text/xml; charset=utf-8", body));
    });
  }
  void SetPostScript(PostScript script) {
    std::lock_guard lock(mutex_);
    post_ = std::move(script);
  }

  std::string Location() const { return server_.url(std::string(kPath) + "?WSDL"); }
  std::string Endpoint() const { return server_.url(kPath); }
  ScriptedServer& server() { return server_; }

  std::vector<RawRequest> Posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  int Gets() const {
    std::lock_guard lock(mutex_);
    return gets_;
  }

 private:
  static bool SoundPost(ScriptedConnection& connection, const RawRequest&, int) {
    return connection.Send(RawResponse(200, "OK", "text/xml; charset=utf-8", SoundReply()));
  }

  void Serve(ScriptedConnection& connection) {
    while (std::optional<RawRequest> request = connection.ReadRequest()) {
      std::function<bool(ScriptedConnection&)> description;
      PostScript post;
      int number = 0;
      {
        std::lock_guard lock(mutex_);
        if (request->RequestLine().rfind("GET ", 0) == 0) {
          ++gets_;
          description = description_;
        } else {
          posts_.push_back(*request);
          number = static_cast<int>(posts_.size());
          post = sound_next_ ? PostScript(SoundPost) : post_;
          sound_next_ = false;
        }
      }
      const bool go_on = description ? description(connection) : post(connection, *request, number);
      if (!go_on) return;
    }
  }

  mutable std::mutex mutex_;
  std::function<bool(ScriptedConnection&)> description_;
  PostScript post_;
  bool sound_next_ = false;
  std::vector<RawRequest> posts_;
  int gets_ = 0;
  ScriptedServer server_;  // last: its threads stop before the members above go
};

// How one call ended.
struct Outcome {
  std::string kind;  // "result", "null", or the error class
  std::string message;
  milliseconds elapsed{0};
  std::size_t records = 0;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << outcome.kind << " after " << outcome.elapsed.count() << " ms: \"" << outcome.message
             << "\"";
}

Outcome Call(ServiceProxy& proxy) {
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  try {
    auto result = proxy.Contract().CalcPrecoPrazo("", "", "40010", "12420010", "11420010", "1", 1,
                                                  80, 20, 15, 79, "N", 0, "N");
    outcome.kind = result ? "result" : "null";
    outcome.records = result ? result->Servicos.size() : 0;
  } catch (const EAbort& e) {
    outcome = {"EAbort", e.Message()};
  } catch (const EDOMParseError& e) {
    outcome = {"EDOMParseError", e.Message()};
  } catch (const ESOAPDomConvertError& e) {
    outcome = {"ESOAPDomConvertError", e.Message()};
  } catch (const ERemotableException& e) {
    outcome = {"ERemotableException", e.Message()};
  } catch (const EXMLDocError& e) {
    outcome = {"EXMLDocError", e.Message()};
  } catch (const EConvertError& e) {
    outcome = {"EConvertError", e.Message()};
  } catch (const ESOAPHTTPException& e) {
    outcome = {"ESOAPHTTPException", e.Message()};
  } catch (const Exception& e) {
    outcome = {"Exception", e.Message()};
  }
  outcome.elapsed =
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  return outcome;
}

std::string RegexEscape(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

class HostileServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterCalcPrecoPrazoContract(InstallationServiceNamespace()); }

  ProxySettings Settings() const {
    ProxySettings settings;
    settings.WSDLLocation = site.Location();
    settings.transport.connect_timeout = kStall;
    settings.transport.stall_timeout = kStall;
    settings.transport.exchange_timeout = exchange_limit;
    settings.transport.call_timeout = kCallLimit;
    settings.transport.max_reply_bytes = kReplyBound;
    return settings;
  }

  // The hostile call on a fresh proxy (after a sound first call when `warm`, so that
  // the description is loaded and a connection kept), checked against the error kind
  // and a pattern of its whole message; then the site heals and the same proxy must
  // serve a sound call.
  Outcome Expect(const std::string& kind, const std::string& message_pattern, bool warm = false) {
    ServiceProxy proxy(Settings());
    if (warm) {
      site.AnswerNextPostSoundly();
      Outcome first = Call(proxy);
      EXPECT_EQ(first.kind, "result") << first;
    }
    const long peak_before = PeakResidentKiB();
    Outcome outcome = Call(proxy);
    if (kind == kAnyError)
      EXPECT_TRUE(outcome.kind != "result" && outcome.kind != "null") << outcome;
    else
      EXPECT_EQ(outcome.kind, kind) << outcome;
    EXPECT_TRUE(std::regex_match(outcome.message, std::regex(message_pattern)))
        << outcome << "\n pattern: " << message_pattern;
    EXPECT_LT(outcome.elapsed, kCaseTimeBound) << outcome;
    // ThreadSanitizer's shadow memory would be measured too.
    if (!consulta::testing::kThreadSanitizerBuild) {
      EXPECT_LT(PeakResidentKiB() - peak_before, kMemoryBoundKiB);
    }
    site.Heal();
    Outcome next = Call(proxy);
    EXPECT_EQ(next.kind, "result") << "next call: " << next;
    EXPECT_EQ(next.records, 2u);
    return outcome;
  }

  // "<client's text> - URL:<endpoint> - SOAPAction:<action>", the transport's failure.
  std::string TransportFailure(const std::string& text = ".+") const {
    return text + " - URL:" + RegexEscape(site.Endpoint()) +
           " - SOAPAction:" + RegexEscape(kAction);
  }
  // The description's load failure around an inner message.
  std::string LoadFailure(const std::string& inner) const {
    return "Unable to load WSDL File/Location: " + RegexEscape(site.Location()) + "\\.  Error \\[" +
           inner + "\\]";
  }

  HostileSite site;
  milliseconds exchange_limit = kExchangeLimit;
};

// --- Entity bombs ------------------------------------------------------------------

TEST_F(HostileServerTest, EntityBombReplyEndsInAParseError) {
  struct Case {
    const char* name;
    std::string reply;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"billion laughs",
       Envelope("<r><Servicos><cServico><Valor>&lol9;</Valor></cServico></Servicos></r>",
                LaughsDoctype("soap:Envelope", 9)),
       "Detected an entity reference loop"},
      {"one large entity used many times",
       Envelope("<r><Servicos><cServico><Valor>" + Repeat("&big;", 2000) +
                    "</Valor></cServico></Servicos></r>",
                "<!DOCTYPE soap:Envelope [<!ENTITY big \"" + std::string(20000, 'x') + "\">]>"),
       "Expansion of entity 'big' exceeds the size allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.SetReply(c.reply);
    Expect("EDOMParseError", RegexEscape(c.reason) + "\r\nLine: \\d+\r\n.*");
  }
}

TEST_F(HostileServerTest, EntityBombDescriptionFailsTheLoadAndTheNextCallLoadsAgain) {
  std::string description = SoundDescription(site.server().url(""));
  // The bomb goes off in the documentation of the definitions element.
  ReplaceAll(description, "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + LaughsDoctype("wsdl:definitions", 9));
  ReplaceAll(description, "<wsdl:types>",
             "<wsdl:documentation>&lol9;</wsdl:documentation><wsdl:types>");
  ASSERT_NE(description.find("&lol9;"), std::string::npos);
  site.SetDescription(description);
  Expect("Exception", LoadFailure("Detected an entity reference loop\r\nLine: \\d+\r\n.*"));
  EXPECT_EQ(site.Gets(), 2);  // the failed load and the next call's
  EXPECT_EQ(site.Posts().size(), 1u);
}

// --- External entities -------------------------------------------------------------

// A local file whose opening is watched: no byte of it may be read.
class WatchedFile {
 public:
  explicit WatchedFile(const std::string& content)
      : path_(std::filesystem::temp_directory_path() /
              ("consulta-hostile-secret-" + std::to_string(::getpid()))) {
    std::ofstream(path_, std::ios::binary) << content;
    inotify_ = inotify_init1(IN_NONBLOCK);
    watch_ = inotify_add_watch(inotify_, path_.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~WatchedFile() {
    ::close(inotify_);
    std::filesystem::remove(path_);
  }
  bool Watching() const { return inotify_ >= 0 && watch_ >= 0; }
  std::string path() const { return path_.string(); }
  std::string url() const { return "file://" + path_.string(); }
  // Whether anything opened or read the file since the watch began.
  bool Touched() const {
    alignas(inotify_event) char buffer[4096];
    return ::read(inotify_, buffer, sizeof buffer) > 0;
  }

 private:
  std::filesystem::path path_;
  int inotify_ = -1;
  int watch_ = -1;
};

TEST_F(HostileServerTest, ExternalEntitiesNamingALocalFileAreNeverRead) {
  const std::string secret = "TOP-SECRET-7f3a";
  WatchedFile file("<!ENTITY leak \"" + secret + "\">");
  ASSERT_TRUE(file.Watching());
  const std::string field = "<r><Servicos><cServico><Valor>&x;</Valor></cServico></Servicos></r>";
  struct Case {
    const char* name;
    bool in_description;
    std::string prolog;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"reply, file URL", false,
       "<!DOCTYPE soap:Envelope [<!ENTITY x SYSTEM \"" + file.url() + "\">]>",
       "Entity 'x' is external and is not read"},
      {"reply, plain path", false,
       "<!DOCTYPE soap:Envelope [<!ENTITY x SYSTEM \"" + file.path() + "\">]>",
       "Entity 'x' is external and is not read"},
      {"reply, parameter entity", false,
       "<!DOCTYPE soap:Envelope [<!ENTITY % p SYSTEM \"" + file.url() +
           "\"> %p;<!ENTITY x \"&leak;\">]>",
       "Entity 'leak' not defined"},
      {"reply, external document type", false,
       "<!DOCTYPE soap:Envelope SYSTEM \"" + file.url() + "\"><!-- -->", "Entity 'x' not defined"},
      {"description, file URL", true,
       "<!DOCTYPE wsdl:definitions [<!ENTITY x SYSTEM \"" + file.url() + "\">]>",
       "Entity 'x' is external and is not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome;
    if (c.in_description) {
      std::string description = SoundDescription(site.server().url(""));
      ReplaceAll(description, "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + c.prolog);
      ReplaceAll(description, "<wsdl:types>",
                 "<wsdl:documentation>&x;</wsdl:documentation><wsdl:types>");
      site.SetDescription(description);
      outcome = Expect("Exception", LoadFailure(RegexEscape(c.reason) + "\r\nLine: \\d+\r\n.*"));
    } else {
      site.SetReply(Envelope(field, c.prolog));
      outcome = Expect("EDOMParseError", RegexEscape(c.reason) + "\r\nLine: \\d+\r\n.*");
    }
    EXPECT_EQ(outcome.message.find(secret), std::string::npos);
    EXPECT_FALSE(file.Touched());
  }
}

// --- Depth and reference loops -----------------------------------------------------

TEST_F(HostileServerTest, HundredThousandLevelsOfNestingEndInAParseError) {
  const std::string nested = Repeat("<a>", 100000) + Repeat("</a>", 100000);
  const std::string reason = "Excessive depth in document: 256 use XML_PARSE_HUGE option";
  {
    SCOPED_TRACE("reply");
    site.SetReply(Envelope(nested));
    Expect("EDOMParseError", RegexEscape(reason) + "\r\nLine: 1\r\n.*");
  }
  {
    SCOPED_TRACE("description");
    site.SetDescription(
        "<?xml version=\"1.0\"?><wsdl:definitions "
        "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">" +
        nested + "</wsdl:definitions>");
    Expect("Exception", LoadFailure(RegexEscape(reason) + "\r\nLine: 1\r\n.*"));
  }
}

TEST_F(HostileServerTest, ReferenceCyclesEndInAConversionError) {
  // Targets stand beside the result element, where references are looked for.
  struct Case {
    const char* name;
    std::string inside;
  };
  const std::vector<Case> cases = {
      {"an item whose target refers to itself",
       "<return><Servicos><i href=\"#a\"/></Servicos></return>"
       "<x id=\"a\" href=\"#a\"/>"},
      {"two targets that refer to each other",
       "<return><Servicos><i href=\"#a\"/></Servicos></return>"
       "<x id=\"a\" href=\"#b\"/><y id=\"b\" href=\"#a\"/>"},
      {"an array that refers to the record holding it",
       "<return id=\"a\"><Servicos href=\"#a\"/></return><z/>"},
      {"a field that refers to its own record",
       "<return><Servicos><i href=\"#b\"/></Servicos></return>"
       "<cServico id=\"b\"><Valor href=\"#b\"/></cServico>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.SetReply(Envelope(c.inside));
    Expect("ESOAPDomConvertError", "Circular reference: .+");
  }
}

TEST_F(HostileServerTest, RecordsOfAReplyAreBoundedBySize) {
  struct Case {
    const char* name;
    std::string inside;
  };
  const std::vector<Case> cases = {
      // Every item refers to the one record of 100,000 characters and gets its text: a
      // reply of 130 kB would become 200 MB of records.
      {"references fanning out to one large record",
       "<return><Servicos>" + Repeat("<i href=\"#big\"/>", 2000) +
           "</Servicos></return><cServico id=\"big\"><Valor>" + std::string(100000, 'v') +
           "</Valor></cServico>"},
      // Fourteen bytes of reply per record of some 400 bytes (an item of fewer bytes
      // exceeds the nodes a reply may make, see NodeFloodsEndInAParseError).
      {"a flood of empty items", "<return><Servicos>" +
                                     Repeat("<i" + std::string(10, ' ') + "/>", 60000) +
                                     "</Servicos></return>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.SetReply(Envelope(c.inside));
    Expect("ESOAPDomConvertError", "Reply records exceed the size allowed");
  }
}

// --- Parse time and tree size ------------------------------------------------------

// `count` attributes on one element: "<name p0="" p1="" ...".
std::string ManyAttributes(const std::string& name, int count, const std::string& attribute) {
  std::string element = "<" + name;
  for (int i = 0; i < count; ++i) element += " " + attribute + std::to_string(i) + "=\"u\"";
  return element;
}

// A description whose definitions element carries `inside` as its content.
std::string Definitions(const std::string& inside, const std::string& attributes = {}) {
  return "<?xml version=\"1.0\"?><wsdl:definitions "
         "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\"" +
         attributes + ">" + inside + "</wsdl:definitions>";
}

TEST_F(HostileServerTest, AttributeFloodsEndInAParseErrorAtOnce) {
  // The parser compares every attribute of an element with every other one: 80,000 of
  // them took 12 s of processor time.
  const std::string reason = "Too many attributes on one element: more than 256";
  struct Case {
    const char* name;
    bool in_description;
    std::string document;
  };
  const std::vector<Case> cases = {
      {"reply, plain attributes", false, Envelope(ManyAttributes("a", 80000, "a") + "/>")},
      {"reply, namespace declarations", false,
       Envelope(ManyAttributes("a", 50000, "xmlns:p") + "/>")},
      {"description, on the definitions element", true,
       Definitions("", ManyAttributes("", 80000, "a").substr(1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.in_description) {
      site.SetDescription(c.document);
      Expect("Exception", LoadFailure(RegexEscape(reason) + "\r\nLine: 1\r\n.*"));
    } else {
      site.SetReply(c.document);
      Expect("EDOMParseError", RegexEscape(reason) + "\r\nLine: 1\r\n.*");
    }
  }
}

// The entity declaration of `e`: `elements` empty elements.
std::string ElementEntity(int elements) {
  return "<!DOCTYPE soap:Envelope [<!ENTITY e \"" + Repeat("<a/>", elements) + "\">]>";
}

TEST_F(HostileServerTest, NodeFloodsEndInAParseError) {
  // Each node of the tree takes some 130 bytes, whatever the markup that made it.
  const std::string too_many = "Too many nodes for the document's size: more than \\d+";
  struct Case {
    const char* name;
    std::string reply;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"empty items",
       Envelope("<return><Servicos>" + Repeat("<i/>", 100000) + "</Servicos></return>"), too_many},
      {"empty elements on lines of their own", Envelope(Repeat("<a/>\n", 150000)), too_many},
      {"comments", Envelope(Repeat("<!---->", 100000)), too_many},
      {"an entity of elements used many times", Envelope(Repeat("&e;", 10000), ElementEntity(1000)),
       RegexEscape("Expansion of entity 'e' exceeds the nodes allowed")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.SetReply(c.reply);
    Expect("EDOMParseError", c.reason + "\r\nLine: \\d+\r\n.*");
  }
}

using consulta::testing::kSanitizerBuild;

// How a call in a child process ended, and the peak resident memory (KiB) it added.
struct ChildCall {
  std::string warm_kind;
  std::string kind;
  long added_kib = -1;
};

// Runs a sound call with `warm` (so that everything a call loads once is loaded), then
// the measured call with `measured`, in a child process.
ChildCall CallInChildProcess(const ProxySettings& warm, const ProxySettings& measured) {
  const std::string report = consulta::testing::RunInChildProcess([&] {
    ServiceProxy warm_proxy(warm);
    const Outcome first = Call(warm_proxy);
    Outcome outcome;
    const long added = consulta::testing::PeakMemoryAddedKiB([&] {
      ServiceProxy proxy(measured);
      outcome = Call(proxy);
    });
    return first.kind + " " + outcome.kind + " " + std::to_string(added);
  });
  ChildCall call;
  std::istringstream(report) >> call.warm_kind >> call.kind >> call.added_kib;
  return call;
}

TEST_F(HostileServerTest, PeakMemoryOfAHostileCallIsBoundedBySize) {
  if (kSanitizerBuild) GTEST_SKIP() << "the sanitizer's own memory would be measured";
  // What one reply or description may add to the resident memory: a fixed allowance and
  // a multiple of its size, and never more than a fixed ceiling.
  constexpr long kAllowanceKiB = 4 * 1024;
  constexpr long kPerByte = 16;
  constexpr long kCeilingKiB = 512 * 1000;
  const std::size_t empty_elements = (std::size_t{63} << 20) / 4;
  std::string flood;
  flood.reserve(empty_elements * 4);
  for (std::size_t i = 0; i < empty_elements; ++i) flood += "<a/>";
  struct Case {
    const char* name;
    bool in_description;
    std::string document;
  };
  const std::vector<Case> cases = {
      {"63 MiB of empty elements, reply", false, Envelope(flood)},
      {"63 MiB of empty elements, description", true, Definitions(flood)},
      {"63 MiB of empty elements beside a record, reply", false,
       Envelope("<CalcPrecoPrazoResult><Servicos><cServico><Codigo>40010</Codigo></cServico>" +
                flood + "</Servicos></CalcPrecoPrazoResult>")},
      {"63 MiB of text, reply", false, Envelope("<a>" + std::string(63 << 20, 't') + "</a>")},
      {"1 MB of empty elements on lines of their own, reply", false,
       Envelope(Repeat("<a/>\n", 200000))},
      {"an entity of elements used many times, reply", false,
       Envelope(Repeat("&e;", 10000), ElementEntity(1000))},
      {"1 MB of declarations, reply", false,
       Envelope("",
                [] {
                  std::string declarations = "<!DOCTYPE soap:Envelope [";
                  for (int i = 0; i < 20000; ++i) {
                    const std::string n = std::to_string(i);
                    declarations += "<!ENTITY e" + n + " \"\"><!ATTLIST a" + n +
                                    " b CDATA #IMPLIED>" + "<!ELEMENT c" + n + " ANY>";
                  }
                  return declarations + "]>";
                }())},
      {"references fanning out to one large record, reply", false,
       Envelope("<return><Servicos>" + Repeat("<i href=\"#big\"/>", 2000) +
                "</Servicos></return><cServico id=\"big\"><Valor>" + std::string(100000, 'v') +
                "</Valor></cServico>")},
  };
  flood = {};
  HostileSite sound_site;
  ProxySettings warm = Settings();
  warm.WSDLLocation = sound_site.Location();
  ProxySettings measured = Settings();
  measured.transport.max_reply_bytes = kDefaultMaxReplyBytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.in_description)
      site.SetDescription(c.document);
    else
      site.SetReply(c.document);
    const ChildCall call = CallInChildProcess(warm, measured);
    EXPECT_EQ(call.warm_kind, "result");
    ASSERT_GE(call.added_kib, 0);
    const long size_kib = static_cast<long>(c.document.size() / 1024);
    EXPECT_LE(call.added_kib, std::min(kAllowanceKiB + kPerByte * size_kib, kCeilingKiB))
        << "size " << size_kib << " KiB, ended in " << call.kind;
    site.Heal();
  }
}

// --- Size ----------------------------------------------------------------------------

TEST_F(HostileServerTest, BodyLargerThanTheReplyBoundEndsEarly) {
  const std::string bound_text = "Reply larger than 1 MiB";
  const std::string zeros(16384, '0');
  struct Case {
    const char* name;
    bool in_description;
    bool chunked;
  };
  for (const Case c : {Case{"announced length, reply", false, false},
                       Case{"chunked without end, reply", false, true},
                       Case{"announced length, description", true, false},
                       Case{"chunked without end, description", true, true}}) {
    SCOPED_TRACE(c.name);
    const std::size_t sent_before = site.server().BytesSent();
    auto flood = [c, zeros](ScriptedConnection& connection) {
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
      head +=
          c.chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: 1073741824\r\n\r\n";
      if (!connection.Send(head)) return false;
      const std::string piece = c.chunked ? "4000\r\n" + zeros + "\r\n" : zeros;
      for (int i = 0; i < 65536; ++i)  // 1 GiB at most
        if (!connection.Send(piece)) return false;
      return false;
    };
    if (c.in_description) {
      site.SetDescriptionScript(flood);
      Expect("Exception", LoadFailure(RegexEscape(bound_text) + " - URL:" +
                                      RegexEscape(site.Location()) + " - SOAPAction:\"\""));
    } else {
      site.SetPostScript([flood](ScriptedConnection& connection, const RawRequest&, int) {
        return flood(connection);
      });
      Expect("ESOAPHTTPException", TransportFailure(RegexEscape(bound_text)));
    }
    // The client stopped reading long before the server could send it all.
    EXPECT_LT(site.server().BytesSent() - sent_before, std::size_t{32} << 20);
  }
}

TEST_F(HostileServerTest, EndlessHeaderBlockEndsEarly) {
  site.SetPostScript([](ScriptedConnection& connection, const RawRequest&, int) {
    if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n")) return false;
    const std::string lines = Repeat("X-Filler: " + std::string(100, 'f') + "\r\n", 100);
    for (int i = 0; i < 100000; ++i)  // 1 GB at most
      if (!connection.Send(lines)) return false;
    return false;
  });
  const std::size_t sent_before = site.server().BytesSent();
  Expect("ESOAPHTTPException", TransportFailure());
  EXPECT_LT(site.server().BytesSent() - sent_before, std::size_t{32} << 20);
}

TEST_F(HostileServerTest, EndlessTrailersAndInterimRepliesEndAtTheHeaderBound) {
  // Lines after a whole chunked body, or interim replies before the reply, count with
  // the header block: the client keeps every one of them.
  const std::string body = SoundReply();
  const std::string filler = "X-Filler: " + std::string(100, 'f') + "\r\n";
  struct Case {
    const char* name;
    std::string head;    // sent once
    std::string repeat;  // then sent over and over
  };
  const std::vector<Case> cases = {
      {"trailers",
       "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n" +
           [&] {
             char size[16];
             std::snprintf(size, sizeof size, "%zx", body.size());
             return std::string(size);
           }() +
           "\r\n" + body + "\r\n0\r\n",
       Repeat(filler, 100)},
      {"authentication challenges as trailers",
       "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n",
       Repeat("WWW-Authenticate: Basic realm=\"" + std::string(100, 'r') + "\"\r\n", 100)},
      {"interim replies", "", Repeat("HTTP/1.1 102 Processing\r\n" + filler + "\r\n", 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.SetPostScript([&](ScriptedConnection& connection, const RawRequest&, int) {
      if (!connection.Send(c.head)) return false;
      for (int i = 0; i < 100000; ++i)  // 1 GB at most
        if (!connection.Send(c.repeat)) return false;
      return false;
    });
    const std::size_t sent_before = site.server().BytesSent();
    Expect("ESOAPHTTPException",
           TransportFailure(RegexEscape("Reply header block larger than 256 KiB")));
    EXPECT_LT(site.server().BytesSent() - sent_before, std::size_t{32} << 20);
  }
}

// --- Over-long description values ----------------------------------------------------

TEST_F(HostileServerTest, OverLongDescriptionValuesAreRefusedWithAShortMessage) {
  const std::string huge(500000, 'v');  // within the reply bound of the test
  const std::string sound = SoundDescription(site.server().url(""));
  auto replaced = [&](const std::string& from, const std::string& to) {  // the first only
    std::string description = sound;
    const std::size_t at = description.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? description : description.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"soapAction", replaced("<soap:operation soapAction=\"http://tempuri.org/CalcPrecoPrazo\"",
                              "<soap:operation soapAction=\"http://tempuri.org/" + huge + "\"")},
      {"namespace",
       replaced("<soap:body use=\"literal\" />",
                "<soap:body use=\"literal\" namespace=\"http://tempuri.org/" + huge + "\" />")},
      {"address", replaced("location=\"" + site.Endpoint() + "\"",
                           "location=\"" + site.Endpoint() + huge + "\"")},
      {"import location",
       Definitions("<wsdl:import namespace=\"urn:x\" location=\"http://127.0.0.1/" + huge +
                   "\"/>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site.SetDescription(c.description);
    const std::string prefix =
        c.what == std::string("soapAction") || c.what == std::string("namespace")
            ? "http://tempuri.org/"
        : c.what == std::string("address") ? site.Endpoint()
                                           : "http://127.0.0.1/";
    const std::string value = prefix + huge;
    Outcome outcome =
        Expect("Exception", RegexEscape("The service description's " + std::string(c.what) +
                                        " is " + std::to_string(value.size()) +
                                        " bytes long, more than the 4096 accepted: '" +
                                        value.substr(0, 512) + "...'"));
    EXPECT_LT(outcome.message.size(), 1000u);
  }
}

TEST_F(HostileServerTest, DescriptionValuesInFailureMessagesAreCut) {
  // An action and an address within the bound, which a failed exchange echoes.
  const std::string action = "urn:" + std::string(4000, 'a');
  const std::string endpoint = site.Endpoint() + "/" + std::string(3900, 'p');
  std::string description = SoundDescription(site.server().url(""));
  ReplaceAll(description, "soapAction=\"http://tempuri.org/CalcPrecoPrazo\"",
             "soapAction=\"" + action + "\"");
  ReplaceAll(description, "location=\"" + site.Endpoint() + "\"", "location=\"" + endpoint + "\"");
  site.SetDescription(description);
  site.SetPostScript([](ScriptedConnection&, const RawRequest&, int) { return false; });
  Expect("ESOAPHTTPException", ".+ - URL:" + RegexEscape(endpoint.substr(0, 512)) +
                                   "\\.\\.\\. - SOAPAction:" + RegexEscape(action.substr(0, 512)) +
                                   "\\.\\.\\.");
}

// --- Time ----------------------------------------------------------------------------

TEST_F(HostileServerTest, ServerThatNeverAnswersTimesOut) {
  {
    SCOPED_TRACE("reply");
    site.SetPostScript([](ScriptedConnection& connection, const RawRequest&, int) {
      connection.Hold();
      return false;
    });
    Outcome outcome = Expect("ESOAPHTTPException", TransportFailure());
    EXPECT_GE(outcome.elapsed, kStall - milliseconds(100));
  }
  {
    SCOPED_TRACE("description");
    site.SetDescriptionScript([](ScriptedConnection& connection) {
      connection.Hold();
      return false;
    });
    Outcome outcome = Expect("Exception", LoadFailure(".+ - URL:" + RegexEscape(site.Location()) +
                                                      " - SOAPAction:\"\""));
    EXPECT_GE(outcome.elapsed, kStall - milliseconds(100));
  }
}

TEST_F(HostileServerTest, AStallIsNamedAsSuchWhenTheCallStillHasTime) {
  // The exchange may take as long as the whole call, so the call's deadline sets each
  // transfer's limit; a stall that ends the transfer well before it is not the deadline.
  exchange_limit = kCallLimit;
  site.SetPostScript([](ScriptedConnection& connection, const RawRequest&, int) {
    connection.Hold();
    return false;
  });
  Outcome outcome = Expect("ESOAPHTTPException", TransportFailure(), true);
  EXPECT_EQ(outcome.message.find("in all"), std::string::npos) << outcome;
  EXPECT_LT(outcome.elapsed, kCallLimit - milliseconds(1000)) << outcome;
}

TEST_F(HostileServerTest, ServerThatTricklesOneByteASecondIsCutOff) {
  const std::string reply = RawResponse(200, "OK", "text/xml", SoundReply());
  struct Case {
    const char* name;
    std::size_t at_once;  // bytes sent at once before the trickle
  };
  for (const Case c :
       {Case{"in the status line", 0}, Case{"in the body", reply.find("\r\n\r\n") + 4}}) {
    SCOPED_TRACE(c.name);
    site.SetPostScript([&](ScriptedConnection& connection, const RawRequest&, int) {
      connection.Send(std::string_view(reply).substr(0, c.at_once));
      connection.Trickle(std::string_view(reply).substr(c.at_once), milliseconds(1000));
      return false;
    });
    Expect("ESOAPHTTPException", TransportFailure());
  }
}

TEST_F(HostileServerTest, SlowImportsEndAtTheCallDeadline) {
  // Every document arrives after a pause, and each names sixty imports: each fetch is
  // within its own time-outs, the call as a whole is not.
  std::string imports;
  for (int i = 0; i < 60; ++i)
    imports += "<wsdl:import namespace=\"urn:x\" location=\"" +
               site.server().url("/import/" + std::to_string(i)) + "\"/>";
  const std::string document = Definitions(imports);
  site.SetDescriptionScript([document](ScriptedConnection& connection) {
    return connection.Pause(milliseconds(400)) &&
           connection.Send(RawResponse(200, "OK", "text/xml", document));
  });
  Outcome outcome =
      Expect("Exception",
             "Unable to load WSDL File/Location: " + RegexEscape(site.server().url("/import/")) +
                 "\\d+\\.  Error \\[Call took longer than 5 s in all - URL:.+ - "
                 "SOAPAction:\"\"\\]");
  EXPECT_GE(outcome.elapsed, kCallLimit - milliseconds(100));
}

// A prompt that answers after a long wait, as a user who takes their time.
class SlowPrompt : public CredentialsPrompt {
 public:
  explicit SlowPrompt(milliseconds wait) : wait_(wait) {}
  std::optional<Credentials> Ask(const AuthDemand&) override {
    std::this_thread::sleep_for(wait_);
    return Credentials{"user", "secret"};
  }

 private:
  milliseconds wait_;
};

TEST_F(HostileServerTest, TimeAtTheCredentialsPromptDoesNotCountAgainstTheCall) {
  site.SetPostScript([](ScriptedConnection& connection, const RawRequest& request, int) {
    if (request.head.find("Authorization:") == std::string::npos)
      return connection.Send(RawResponse(401, "Unauthorized", "text/html", "<html>no</html>",
                                         "WWW-Authenticate: Basic realm=\"price\"\r\n"));
    return connection.Send(RawResponse(200, "OK", "text/xml", SoundReply()));
  });
  SlowPrompt prompt(kCallLimit + milliseconds(500));
  ServiceProxy proxy(Settings());
  proxy.SetCredentialsPrompt(&prompt);
  Outcome outcome = Call(proxy);
  EXPECT_EQ(outcome.kind, "result") << outcome;
  EXPECT_GT(outcome.elapsed, kCallLimit);
}

// --- Connections -------------------------------------------------------------------

TEST_F(HostileServerTest, ConnectionClosedBetweenCallsIsReplacedByANewOne) {
  // The server answers, keeps quiet about it and closes the connection; the next call
  // must notice and open a new one.
  ServiceProxy proxy(Settings());
  site.SetPostScript([](ScriptedConnection& connection, const RawRequest&, int) {
    connection.Send(RawResponse(200, "OK", "text/xml", SoundReply()));
    return false;
  });
  for (int call = 1; call <= 3; ++call) {
    SCOPED_TRACE(call);
    Outcome outcome = Call(proxy);
    EXPECT_EQ(outcome.kind, "result") << outcome;
    EXPECT_LT(outcome.elapsed, kCaseTimeBound);
  }
  const std::vector<RawRequest> posts = site.Posts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_NE(posts[0].connection, posts[1].connection);
  EXPECT_NE(posts[1].connection, posts[2].connection);
}

TEST_F(HostileServerTest, ConnectionClosedWhileTheNextRequestArrivesIsRetriedOnce) {
  // A kept-alive connection that the server drops just as the next request reaches it
  // (its idle time-out racing the client): the request is sent again on a new one.
  ServiceProxy proxy(Settings());
  EXPECT_EQ(Call(proxy).kind, "result");
  site.SetPostScript([](ScriptedConnection& connection, const RawRequest&, int post) {
    if (post == 2) return false;  // read, not answered, closed
    return connection.Send(RawResponse(200, "OK", "text/xml", SoundReply()));
  });
  Outcome outcome = Call(proxy);
  EXPECT_EQ(outcome.kind, "result") << outcome;
  const std::vector<RawRequest> posts = site.Posts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].connection, posts[1].connection);
  EXPECT_NE(posts[1].connection, posts[2].connection);
  EXPECT_EQ(posts[1].body, posts[2].body);
}

// --- Authentication ----------------------------------------------------------------

class ScriptedPrompt : public CredentialsPrompt {
 public:
  explicit ScriptedPrompt(int answers) : answers_(answers) {}
  std::optional<Credentials> Ask(const AuthDemand&) override {
    ++asked_;
    if (asked_ > answers_) return std::nullopt;
    return Credentials{"user" + std::to_string(asked_), "wrong"};
  }
  int asked() const { return asked_; }

 private:
  int answers_;
  int asked_ = 0;
};

TEST_F(HostileServerTest, EndlessAuthenticationDemandsEndWhenThePromptIsCancelled) {
  site.SetPostScript([](ScriptedConnection& connection, const RawRequest&, int) {
    return connection.Send(RawResponse(401, "Unauthorized", "text/html", "<html>no</html>",
                                       "WWW-Authenticate: Basic realm=\"price\"\r\n"));
  });
  ScriptedPrompt prompt(3);
  ProxySettings settings = Settings();
  ServiceProxy proxy(settings);
  proxy.SetCredentialsPrompt(&prompt);
  Outcome outcome = Call(proxy);
  EXPECT_EQ(outcome.kind, "EAbort") << outcome;
  EXPECT_LT(outcome.elapsed, kCaseTimeBound);
  EXPECT_EQ(prompt.asked(), 4);
  const std::vector<RawRequest> posts = site.Posts();
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[0].head.find("Authorization:"), std::string::npos);
  for (std::size_t i = 1; i < posts.size(); ++i)
    EXPECT_NE(posts[i].head.find("Authorization: Basic"), std::string::npos) << i;

  site.Heal();
  Outcome next = Call(proxy);
  EXPECT_EQ(next.kind, "result") << next;
}

// --- Cut and mislabelled replies ---------------------------------------------------

TEST_F(HostileServerTest, ReplyCutInTheMiddleFailsTheExchange) {
  const std::string body = SoundReply();
  const std::string whole = RawResponse(200, "OK", "text/xml", body);
  const std::size_t head_end = whole.find("\r\n\r\n") + 4;
  struct Case {
    const char* name;
    std::string sent;  // then the connection is closed
  };
  const std::vector<Case> cases = {
      {"in the status line", whole.substr(0, 7)},
      {"in the header block", whole.substr(0, head_end - 10)},
      {"in the body", whole.substr(0, head_end + body.size() / 2)},
      {"in a chunked body",
       "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n100\r\n" +
           body.substr(0, 256) + "\r\n100\r\n" + body.substr(256, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy: the server's thread may still hold it when the case is over.
    site.SetPostScript([sent = c.sent](ScriptedConnection& connection, const RawRequest&, int) {
      connection.Send(sent);
      return false;
    });
    Expect("ESOAPHTTPException", TransportFailure(), /*warm=*/true);
  }
}

TEST_F(HostileServerTest, WrongContentLengthNeitherHangsNorPoisonsTheNextCall) {
  const std::string body = SoundReply();
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: ";
  {
    SCOPED_TRACE("longer than the body, connection left open");
    site.SetPostScript([&](ScriptedConnection& connection, const RawRequest&, int) {
      connection.Send(head + std::to_string(body.size() + 100) + "\r\n\r\n" + body);
      connection.Hold();
      return false;
    });
    Expect("ESOAPHTTPException", TransportFailure(), /*warm=*/true);
  }
  {
    SCOPED_TRACE("shorter than the body: a cut envelope, the rest left on the connection");
    site.SetPostScript([&](ScriptedConnection& connection, const RawRequest&, int) {
      return connection.Send(head + std::to_string(body.size() / 2) + "\r\n\r\n" + body);
    });
    Expect("EDOMParseError", ".+\r\nLine: \\d+\r\n.*", /*warm=*/true);
  }
  {
    SCOPED_TRACE("two different lengths");
    site.SetPostScript([&](ScriptedConnection& connection, const RawRequest&, int) {
      return connection.Send(head + std::to_string(body.size()) + "\r\nContent-Length: " +
                             std::to_string(body.size() / 2) + "\r\n\r\n" + body);
    });
    Expect(kAnyError, "[\\s\\S]+", /*warm=*/true);
  }
  {
    SCOPED_TRACE("not a number");
    site.SetPostScript([&](ScriptedConnection& connection, const RawRequest&, int) {
      return connection.Send(head + "-5\r\n\r\n" + body);
    });
    Expect("ESOAPHTTPException", TransportFailure(), /*warm=*/true);
  }
}

TEST_F(HostileServerTest, BytesLeftOverAfterAWholeReplyDoNotReachTheNextCall) {
  // The announced length ends exactly after the envelope; the server then sends more
  // bytes on the kept-alive connection: a stale reply, or the rest of a body that its
  // length did not count. The next call must get the answer to its own request.
  const std::string body = SoundReply();
  const std::string stale = RawResponse(
      500, "Internal Server Error", "text/xml",
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>stale</faultstring>"
      "</soap:Fault></soap:Body></soap:Envelope>");
  struct Case {
    const char* name;
    std::string extra;
    milliseconds delay;  // between the reply and the extra bytes
  };
  for (const Case& c : {Case{"stale reply, at once", stale, milliseconds(0)},
                        Case{"stale reply, later", stale, milliseconds(100)},
                        Case{"uncounted line end, later", "\r\n", milliseconds(100)},
                        Case{"uncounted text, later", "garbage", milliseconds(100)}}) {
    SCOPED_TRACE(c.name);
    ServiceProxy proxy(Settings());
    std::atomic<bool> extra_sent{false};
    site.SetPostScript([&](ScriptedConnection& connection, const RawRequest&, int post) {
      const std::string reply = RawResponse(200, "OK", "text/xml", body);
      if (post % 2 == 0) return connection.Send(reply);
      const bool sent =
          c.delay.count() == 0
              ? connection.Send(reply + c.extra)
              : connection.Send(reply) && connection.Pause(c.delay) && connection.Send(c.extra);
      extra_sent = sent;
      return sent;
    });
    const std::size_t posts_before = site.Posts().size();
    ASSERT_EQ(posts_before % 2, 0u);
    Outcome first = Call(proxy);
    EXPECT_EQ(first.kind, "result") << first;
    // The next call begins once the extra bytes are on their way.
    for (int i = 0; i < 1000 && !extra_sent; ++i) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_TRUE(extra_sent);
    std::this_thread::sleep_for(milliseconds(20));
    Outcome second = Call(proxy);
    EXPECT_EQ(second.kind, "result") << second;
    EXPECT_EQ(second.records, 2u);
    EXPECT_EQ(site.Posts().size(), posts_before + 2);
  }
}

}  // namespace
}  // namespace consulta
