// The REST back end against a scripted loopback API: the records, the token's life, the
// error forms and the batch calls.
#include "consulta/rest_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "consulta/echoed_value.h"
#include "consulta/errors.h"
#include "memory_in_child.h"
#include "rest/rest_choices.h"
#include "rest/rest_mapping.h"
#include "rest/rest_service_counters.h"
#include "test_server.h"
#include "thrown_message.h"
#include "worked_example.h"

namespace consulta {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestServer;

// MessageOf checks that no exception text contains either value, so both are distinctive strings
// that could not appear in a message by chance.
constexpr const char* kAccessCode = "s3cr3t-access";
constexpr const char* kToken = "eyJ.token-value.sig";

// "YYYY-MM-DDTHH:MM:SS" of now + ahead, written at the offset (minutes east of UTC).
std::string LocalTime(std::chrono::seconds ahead, int offset_minutes) {
  // The offset is added to the UTC clock and the sum is formatted with gmtime_r, so the text is
  // the wall time at that offset and carries no zone suffix. For example, offset -180 gives a time
  // three hours behind UTC.
  const std::time_t when = std::time(nullptr) + ahead.count() + offset_minutes * 60;
  std::tm parts{};
  gmtime_r(&when, &parts);
  // The format always writes 19 characters, so 32 bytes hold it with its terminating NUL.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  return text;
}

// A scripted REST API: a token endpoint, price and deadline GETs and batch POSTs whose
// answers the test sets. Counts what it receives.
class FakeRestApi {
 public:
  // A scripted reply: 200 with an empty JSON body unless given. An empty retry_after sends no
  // Retry-After header; "0" asks the client to wait no time before retrying.
  struct Answer {
    Answer(int status_code = 200, std::string text = {}, std::string type = "application/json",
           std::string retry = {})
        : status(status_code),
          body(std::move(text)),
          content_type(std::move(type)),
          retry_after(std::move(retry)) {}
    int status;
    std::string body;
    std::string content_type;
    std::string retry_after;
  };

  // Registers one handler per route on the wrapped server and then starts it. Handlers run on
  // server threads, so they share the fields below with the test thread.
  FakeRestApi() {
    auto& s = server_.server();
    // Every token request is counted, and its Authorization header and body are recorded, so tests
    // can check the credentials and the postcard that were sent.
    s.Post("/token/v1/autentica/cartaopostagem",
           [this](const httplib::Request& req, httplib::Response& res) {
             std::lock_guard lock(mutex_);
             ++token_requests;
             last_token_authorization = req.get_header_value("Authorization");
             last_token_body = req.body;
             // Queued token answers are used front first and always removed, since sticky does not
             // apply here. Once the queue is empty, each further request gets IssueToken().
             Answer answer = token_answers.empty() ? IssueToken() : token_answers.front();
             if (!token_answers.empty()) token_answers.erase(token_answers.begin());
             Reply(answer, res);
           });
    // Builds the shared handler for the price or the deadline API. A GET for one product and a
    // POST batch of one API both reach the same handler and the same answer queue.
    const auto call = [this](const char* api) {
      return [this, api](const httplib::Request& req, httplib::Response& res) {
        const bool is_price = std::string(api) == "price";
        // Counts this request as in flight before the delay and raises max_in_flight to the new
        // count. On failure compare_exchange_weak reloads `seen`, and the loop ends once the
        // stored peak is at least `now`. For example, two overlapping requests give counts 1 and
        // 2, which leaves a peak of 2.
        const int now = ++in_flight;
        for (int seen = max_in_flight;
             now > seen && !max_in_flight.compare_exchange_weak(seen, now);) {
        }
        // The sleep happens outside the mutex, so delayed requests overlap instead of queueing on
        // the lock, and max_in_flight then shows how many the service had open at once.
        std::this_thread::sleep_for(is_price ? price_delay : deadline_delay);
        --in_flight;
        // The lock protects the recorded vectors and the answer queues, which several handler
        // threads touch at the same time.
        std::lock_guard lock(mutex_);
        calls.push_back(req.method + " " + req.path + QueryOf(req));
        bodies.push_back(req.body);
        authorizations.push_back(req.get_header_value("Authorization"));
        // A queued answer is used when there is one. Otherwise the reply is computed from the
        // request, so a test only has to script the replies it cares about.
        auto& queue = std::string(api) == "price" ? price_answers : deadline_answers;
        Answer answer = queue.empty()
                            ? (std::string(api) == "price" ? PriceAnswer(req) : DeadlineAnswer(req))
                            : queue.front();
        // The front answer is removed unless it is the last one and sticky is set. With sticky and
        // a queue of {401}, every later call of that API also gets 401.
        if (queue.size() > 1 || !sticky) {
          if (!queue.empty()) queue.erase(queue.begin());
        }
        Reply(answer, res);
      };
    };
    // Answers the lookup of a product's additional services from the map, keyed by the product
    // number captured from the path. Unknown products get a 404 with a message.
    s.Get(R"(/preco/v1/servicos-adicionais/(\d+))", [this](const httplib::Request& req,
                                                           httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++additional_services_requests;
      const auto it = additional_services.find(req.matches[1]);
      Reply(it == additional_services.end() ? Answer(404, R"({"msgs":["Produto nao encontrado"]})")
                                            : it->second,
            res);
    });
    // Answers any contract request: the `page` parameter picks a scripted page, and any page not
    // in the map falls back to contract_services. The last target is kept so tests can check the
    // path and query that were built.
    s.Get(R"(/meucontrato/v1/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++contract_services_requests;
      contract_services_target = req.target;
      const auto page = contract_pages.find(req.get_param_value("page"));
      Reply(page != contract_pages.end() ? page->second : contract_services, res);
    });
    s.Get(R"(/preco/v1/nacional/(\d+))", call("price"));
    s.Post("/preco/v1/nacional", call("price"));
    s.Get(R"(/prazo/v1/nacional/(\d+))", call("deadline"));
    s.Post("/prazo/v1/nacional", call("deadline"));
    server_.Start();
  }

  // Points the service at this server. The trailing slash on base_url is part of what the service
  // joins paths to, and the user, access code and postcard are the credentials checked by the
  // token tests.
  RestSettings Settings() const {
    RestSettings settings;
    settings.base_url = server_.base_url() + "/";
    settings.user = "empresa";
    settings.access_code = kAccessCode;
    settings.postcard = "0067599079";
    settings.transport.connect_timeout = std::chrono::milliseconds(2000);
    return settings;
  }

  // The token answer: 201 with an expiry `ahead` of now, written at the offset.
  Answer TokenAnswer(std::chrono::seconds ahead, int offset_minutes, std::string token = kToken) {
    // Writes the offset as sign, hours and minutes. For example, -180 becomes '-', 180/60 = 3 and
    // 180%60 = 0, which gives "-03:00". The same offset is used for the issue and expiry times
    // below.
    char offset[16];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+',
                  std::abs(offset_minutes) / 60, std::abs(offset_minutes) % 60);
    // A token reply with status 201 whose issue time is now and whose expiry is `ahead` of now,
    // both written at the offset. The token tests vary only `ahead`, the offset and the token
    // text.
    return {201, json{{"token", token},
                      {"emissao", LocalTime(std::chrono::seconds(0), offset_minutes)},
                      {"expiraEm", LocalTime(ahead, offset_minutes)},
                      {"zoneOffset", offset},
                      {"ambiente", "HOMOLOGACAO"}}
                     .dump()};
  }

  // Guards the recorded vectors and the queues. Tests read them without the lock, but only after
  // the service call has returned.
  std::mutex mutex_;
  std::atomic<int> token_requests{0};
  // How long price and deadline calls wait before they are answered (set before calls),
  // and how many were waiting at once at most.
  std::chrono::milliseconds price_delay{0};
  // Both delays are read by handler threads without the lock, so they must be set before the
  // service makes any call.
  std::chrono::milliseconds deadline_delay{0};
  // in_flight counts the handlers currently inside their delay. max_in_flight is the highest count
  // seen, which is how the tests prove that requests ran at the same time.
  std::atomic<int> in_flight{0};
  std::atomic<int> max_in_flight{0};
  std::string last_token_authorization;
  std::string last_token_body;
  std::vector<Answer> token_answers;  // then IssueToken() for every further request
  std::vector<Answer> price_answers;  // then computed answers
  std::vector<Answer> deadline_answers;
  bool sticky = false;  // the last queued answer stays
  // Each reply's body goes out a quarter at a time after this pause; 0: at once.
  std::chrono::milliseconds trickle{0};
  // The default token lasts 24 hours at -03:00 and carries kToken. Tests replace this function to
  // change the expiry or to add account fields, and it runs under the mutex.
  std::function<Answer()> IssueToken = [this] { return TokenAnswer(std::chrono::hours(24), -180); };
  std::map<std::string, Answer> additional_services;  // by product; others answer 404
  // Counts the list lookups so tests can prove that each product's list is fetched once per run.
  int additional_services_requests = 0;
  // By default the contract request fails with 404, so the service has no contract list unless a
  // test sets one.
  Answer contract_services{404, "{}"};
  std::map<std::string, Answer> contract_pages;  // by the page asked; others: contract_services
  // The count of contract requests, together with the last target asked, lets tests check paging
  // and caching.
  int contract_services_requests = 0;
  std::string contract_services_target;
  // One entry per price or deadline request in arrival order: method, path and query. bodies and
  // authorizations are filled at the same index under the same lock, so BodiesOf can pair a call
  // with its body.
  std::vector<std::string> calls;
  std::vector<std::string> bodies;
  std::vector<std::string> authorizations;

 private:
  // Returns the query string including its '?', or an empty string, so a recorded call reads like
  // the request line.
  static std::string QueryOf(const httplib::Request& req) {
    const auto at = req.target.find('?');
    return at == std::string::npos ? "" : req.target.substr(at);
  }

  // Sets the status and, when one is given, Retry-After, then sends the body in one piece unless
  // trickle asks for it in pieces.
  void Reply(const Answer& answer, httplib::Response& res) const {
    res.status = answer.status;
    if (!answer.retry_after.empty()) res.set_header("Retry-After", answer.retry_after);
    if (trickle.count() == 0) {
      res.set_content(answer.body, answer.content_type);
      return;
    }
    // A quarter of the body after each pause.
    res.set_chunked_content_provider(
        answer.content_type,
        [body = answer.body, pause = trickle](std::size_t offset, httplib::DataSink& sink) {
          // The content provider is called with the offset reached so far. Once the whole body is
          // out it ends the stream, so an empty body ends at once without any pause.
          if (offset >= body.size()) {
            sink.done();
            return true;
          }
          std::this_thread::sleep_for(pause);
          // Each piece is a quarter of the body, and at least one byte. A 100-byte body goes out
          // in four 25-byte pieces after four pauses; a 10-byte body has pieces of 2 and so takes
          // five pauses.
          const std::size_t piece = std::max<std::size_t>(1, body.size() / 4);
          return sink.write(body.data() + offset, std::min(piece, body.size() - offset));
        });
  }

  // A price of 10,00 per product, 1,00 for each additional service.
  static json PriceItem(const std::string& product, const std::string& number,
                        const json& services) {
    // Each requested service costs 1,00 on top of 10,00. For example, services ["002"] give
    // pcFinal "11,00", which is where the first test's Valor 11,00 and ValorMaoPropria 1,00 come
    // from.
    json additional = json::array();
    for (const auto& code : services)
      additional.push_back({{"coServAdicional", code}, {"pcServicoAdicional", "1,00"}});
    const int total = 10 + static_cast<int>(services.size());
    return {{"coProduto", product},
            {"nuRequisicao", number},
            {"pcProduto", "10,00"},
            {"pcFinal", std::to_string(total) + ",00"},
            {"servicoAdicional", additional}};
  }

  // A GET prices the product captured from the path, with no request number, and adds one service
  // per repeated servicosAdicionais parameter. A POST echoes each parametrosProduto entry's
  // coProduto and nuRequisicao, and an entry without services gets an empty list.
  static Answer PriceAnswer(const httplib::Request& req) {
    if (req.method == "GET") {
      json services = json::array();
      const auto count = req.get_param_value_count("servicosAdicionais");
      for (std::size_t i = 0; i < count; ++i)
        services.push_back(req.get_param_value("servicosAdicionais", i));
      return {200, PriceItem(req.matches[1], "", services).dump()};
    }
    json items = json::array();
    const json body = json::parse(req.body);
    for (const auto& p : body["parametrosProduto"])
      items.push_back(PriceItem(p["coProduto"], p["nuRequisicao"],
                                p.value("servicosAdicionais", json::array())));
    return {200, items.dump()};
  }

  // Every product gets the same answer: 4 days, delivery at home but not on Saturday, and the note
  // "Prazo normal.", which shows up in the records' obsFim. The batch form echoes each request
  // number.
  static Answer DeadlineAnswer(const httplib::Request& req) {
    const auto item = [](const std::string& product, const std::string& number) {
      return json{{"coProduto", product},       {"nuRequisicao", number},
                  {"prazoEntrega", 4},          {"dataMaxima", "2026-10-06T23:59:59"},
                  {"entregaDomiciliar", "S"},   {"entregaSabado", "N"},
                  {"msgPrazo", "Prazo normal."}};
    };
    if (req.method == "GET") return {200, item(req.matches[1], "").dump()};
    json items = json::array();
    const json body = json::parse(req.body);
    for (const auto& p : body["parametrosPrazo"])
      items.push_back(item(p["coProduto"], p["nuRequisicao"]));
    return {200, items.dump()};
  }

  // server_ is declared last, so it is destroyed first, before the mutex, queues and vectors that
  // its handlers use.
  TestServer server_;
};

// The bodies of the calls whose request line starts with `start` ("POST /preco"), in the
// order they arrived (calls of one query arrive in any order).
std::vector<json> BodiesOf(const FakeRestApi& api, std::string_view start) {
  // rfind(start, 0) == 0 tests for a prefix. The index i pairs each call with the body recorded at
  // the same position.
  std::vector<json> bodies;
  for (std::size_t i = 0; i < api.calls.size(); ++i)
    if (api.calls[i].rfind(start, 0) == 0) bodies.push_back(json::parse(api.bodies[i]));
  return bodies;
}

// Positional arguments: weight "1,5" is sent as psObjeto=1500. After the weight come format 1,
// then length 80, height 15, width 20 and diameter 0 (as the typed-query test maps them), own hand
// "S", declared value 0 and receipt notice "N". Own hand becomes service 002 in the price request.
std::unique_ptr<cResultado> Price(RestService& service, const std::string& codes = "03220",
                                  const std::string& weight = "1,5") {
  return service.Contract().CalcPrecoPrazo("", "", codes, "12420010", "11420010", weight, 1, 80, 15,
                                           20, 0, "S", 0, "N");
}

// The message of the exception the action raises, checked to hold no secret.
template <typename Error>
std::string MessageOf(const std::function<void()>& action, long* status = nullptr) {
  // Status() is read only when Error derives from ERestError. if constexpr keeps the call from
  // being compiled for other error types, and for those types *status stays as the caller set it.
  const std::string message = testing::ThrownMessage<Error>(action, [&](const Error& e) {
    if constexpr (std::is_base_of_v<ERestError, Error>) {
      if (status) *status = e.Status();
    }
  });
  EXPECT_THAT(message, Not(HasSubstr(kAccessCode)));
  EXPECT_THAT(message, Not(HasSubstr(kToken)));
  return message;
}

// One code makes one GET per API. The record merges the price (10,00 plus 1,00 for own hand) with
// the deadline's 4 days and flags.
TEST(RestService, OneCodeIsOnePriceGetAndOneDeadlineGetMergedIntoOneRecord) {
  FakeRestApi api;
  RestService service(api.Settings());
  const auto result = Price(service);
  ASSERT_EQ(result->Servicos.size(), 1u);
  const cServico& record = *result->Servicos[0];
  EXPECT_EQ(record.Codigo, 3220);
  EXPECT_EQ(record.Valor, "11,00");
  EXPECT_EQ(record.ValorSemAdicionais, "10,00");
  EXPECT_EQ(record.ValorMaoPropria, "1,00");
  EXPECT_EQ(record.ValorAvisoRecebimento, "0,00");
  EXPECT_EQ(record.PrazoEntrega, "4");
  EXPECT_EQ(record.EntregaDomiciliar, "S");
  EXPECT_EQ(record.EntregaSabado, "N");
  // No contract was sent (the token names none): the counter's price, and said so.
  EXPECT_EQ(record.obsFim, "Prazo normal. " + std::string(rest::kCounterPriceNote));
  EXPECT_EQ(record.Erro, "0");

  // Price and deadline go out at the same time: in either order.
  EXPECT_THAT(
      api.calls,
      ::testing::UnorderedElementsAre(
          "GET /preco/v1/nacional/03220?coProduto=03220&cepOrigem=12420010&cepDestino=11420010&"
          "psObjeto=1500&tpObjeto=2&comprimento=80&largura=20&altura=15&"
          "servicosAdicionais=002",
          "GET /prazo/v1/nacional/03220?cepOrigem=12420010&cepDestino=11420010"));
  // Every price and deadline call carries the token from the token reply as a Bearer header.
  EXPECT_THAT(api.authorizations, ::testing::Each(std::string("Bearer ") + kToken));
  // The token request: Basic auth of user and access code, the postcard in the body.
  EXPECT_EQ(api.last_token_authorization,
            "Basic ZW1wcmVzYTpzM2NyM3QtYWNjZXNz");  // empresa:s3cr3t-access
  EXPECT_EQ(json::parse(api.last_token_body), json({{"numero", "0067599079"}}));
}

// The typed ParcelQuery is set to the same values as Price's positional arguments. Each service
// gets its own API so their requests can be compared one to one, in any order.
TEST(RestService, ATypedQuoteAsksWhatTheContractsCalcPrecoPrazoAsks) {
  // The query Price sends.
  ParcelQuery query = testing::WorkedExampleQuery();
  query.service_codes = "03220";
  query.weight_kg = "1,5";
  query.dimensions = {.length = 80, .height = 15, .width = 20, .diameter = 0};
  query.own_hand = "S";

  FakeRestApi positional_api;
  RestService positional(positional_api.Settings());
  const auto expected = Price(positional);
  FakeRestApi typed_api;
  RestService typed(typed_api.Settings());
  const auto quoted = ContractQuotes(typed.Contract()).Quote(query);
  ASSERT_EQ(quoted->Servicos.size(), expected->Servicos.size());
  EXPECT_EQ(quoted->Servicos[0]->Valor, expected->Servicos[0]->Valor);
  EXPECT_EQ(quoted->Servicos[0]->PrazoEntrega, expected->Servicos[0]->PrazoEntrega);
  EXPECT_THAT(typed_api.calls, ::testing::UnorderedElementsAreArray(positional_api.calls));

  // A posting date is refused before anything is sent, as CalcPrecoPrazoData is.
  FakeRestApi dated_api;
  RestService dated(dated_api.Settings());
  query.posting_date = "05/10/2026";
  EXPECT_THAT(MessageOf<ERestError>([&] { dated.Quote(query); }),
              HasSubstr("CalcPrecoPrazoData is not offered by the REST API"));
  // Only the price and deadline requests are recorded here, so an empty list shows that no quote
  // went out.
  EXPECT_TRUE(dated_api.calls.empty());
}

// CalcPreco sends only the price GET and CalcPrazo only the deadline GET, and each leaves the
// other side's fields empty. The calls are ordered because the two operations run one after the
// other.
TEST(RestService, PriceOnlyAndDeadlineOnlyOperationsCallOneApiEach) {
  FakeRestApi api;
  RestService service(api.Settings());
  const auto price = service.Contract().CalcPreco("", "", "03298", "12420010", "11420010", "1", 3,
                                                  0, 0, 0, 0, "N", 0, "N");
  EXPECT_EQ(price->Servicos[0]->Valor, "10,00");
  EXPECT_EQ(price->Servicos[0]->PrazoEntrega, "");
  const auto deadline = service.Contract().CalcPrazo("03298", "12420010", "11420010");
  EXPECT_EQ(deadline->Servicos[0]->PrazoEntrega, "4");
  EXPECT_EQ(deadline->Servicos[0]->Valor, "");
  EXPECT_THAT(api.calls, ::testing::ElementsAre(HasSubstr("GET /preco/v1/nacional/03298?"),
                                                HasSubstr("GET /prazo/v1/nacional/03298?")));
}

// 100 queries of one price and one deadline call each make 200 calls, and the token from the first
// request serves all of them.
TEST(RestService, TheTokenIsRequestedOnceForAHundredCalls) {
  FakeRestApi api;
  RestService service(api.Settings());
  for (int i = 0; i < 100; ++i) Price(service);
  EXPECT_EQ(api.token_requests, 1);
  EXPECT_EQ(RestServiceCounters::TokenRequests(service), 1);
  EXPECT_EQ(api.calls.size(), 200u);
}

// A token that arrives inside the margin serves the calls of the next 30 s; the next run
// that finds it kept renews it at its first call.
TEST(RestService, TheTokenIsRenewedOnlyWithinThirtyMinutesOfItsExpiryReadAtItsOffset) {
  using std::chrono::minutes;
  // In each case the first run always gets one token. The second run reuses the kept token unless
  // its expiry, read at its offset, falls within 30 minutes of now. So 31 minutes ahead is kept,
  // and 20 minutes ahead is renewed.
  const struct {
    minutes ahead;
    int offset_minutes;
    bool renewed_by_next_run;
  } cases[] = {
      {minutes(24 * 60), -180, false},
      {minutes(31), -180, false},
      {minutes(20), -180, true},
      // Read without its offset, an expiry 20 min ahead at +05:00 would seem hours away,
      // and one two hours ahead at -03:00 would seem past.
      {minutes(20), 300, true},
      {minutes(120), -180, false},
      {minutes(120), 600, false},
  };
  for (const auto& c : cases) {
    FakeRestApi api;
    // A new token each time: a token handed out again is kept longer (below).
    api.IssueToken = [&api, &c, issued = 0]() mutable {
      return api.TokenAnswer(std::chrono::duration_cast<std::chrono::seconds>(c.ahead),
                             c.offset_minutes, "token-" + std::to_string(++issued));
    };
    std::optional<std::string> kept;
    RestSettings settings = api.Settings();
    // The read and write hooks keep the token in `kept`, which outlives each RestService. The
    // second service therefore starts from what the first one stored, as a new run would.
    settings.token_keeping.read = [&kept] { return kept; };
    settings.token_keeping.write = [&kept](const std::string& text) { kept = text; };
    // Each pass builds a new service and makes three deadline calls, so the token count is 1 when
    // the second run reuses the token and 2 when it renews it.
    for (int run = 0; run < 2; ++run) {
      RestService service(settings);
      for (int i = 0; i < 3; ++i) service.Contract().CalcPrazo("03220", "12420010", "11420010");
    }
    EXPECT_EQ(api.token_requests, c.renewed_by_next_run ? 2 : 1)
        << c.ahead.count() << " min at " << c.offset_minutes;
  }
}

// The first price call is refused with 401 while holding the "old" token. The service asks for a
// token once more, gets "new", and repeats only the price call, which then gets a computed answer.
TEST(RestService, A401RenewsTheTokenOnceAndRepeatsTheCallOnce) {
  FakeRestApi api;
  api.token_answers = {api.TokenAnswer(std::chrono::hours(24), -180, "old"),
                       api.TokenAnswer(std::chrono::hours(24), -180, "new")};
  api.price_answers = {{401, R"({"msgs":["Token expirado"]})"}};
  RestService service(api.Settings());
  const auto result = Price(service);
  EXPECT_EQ(result->Servicos[0]->Erro, "0");
  EXPECT_EQ(api.token_requests, 2);
  // The deadline call went at the same time as the refused price call, with the old token.
  EXPECT_THAT(api.authorizations,
              ::testing::UnorderedElementsAre("Bearer old", "Bearer old", "Bearer new"));
}

// sticky makes the repeated price call fail with 401 as well. After one renewal and one repeat,
// the service raises ELoginRejected, whose text names the postcard and whose status is 401.
TEST(RestService, ASecond401IsARejectedLogin) {
  FakeRestApi api;
  api.price_answers = {{401, ""}};
  api.sticky = true;
  RestService service(api.Settings());
  long status = 0;
  const std::string message = MessageOf<ELoginRejected>([&] { Price(service); }, &status);
  EXPECT_THAT(message, HasSubstr("0067599079"));
  EXPECT_EQ(status, 401);
  EXPECT_EQ(api.token_requests, 2);
  // The price call and its one repeat, and the deadline call that went beside the first.
  EXPECT_EQ(api.calls.size(), 3u);
}

// A 401 from the token endpoint raises before any price or deadline request is made.
TEST(RestService, ARejectedTokenRequestIsARejectedLoginWithoutTheSecrets) {
  FakeRestApi api;
  api.token_answers = {{401, R"({"msgs":["Credenciais invalidas"]})"}};
  RestService service(api.Settings());
  const std::string message = MessageOf<ELoginRejected>([&] { Price(service); });
  EXPECT_THAT(message, HasSubstr("HTTP 401"));
  EXPECT_TRUE(api.calls.empty());
}

// Retry-After "0" makes the wait before the second token request take no time. In the second part
// three 429s are queued, but only two requests are made: the retry's failure is raised with the
// server's text and the status, and the third answer is never used.
TEST(RestService, A429OnTheTokenWaitsAndTriesOnceMore) {
  FakeRestApi api;
  api.token_answers = {{429, R"({"msgs":["Too many"]})", "application/json", "0"}};
  RestService service(api.Settings());
  EXPECT_EQ(Price(service)->Servicos[0]->Erro, "0");
  EXPECT_EQ(api.token_requests, 2);

  FakeRestApi busy;
  const FakeRestApi::Answer too_many{429, R"({"msgs":["Limite excedido"]})", "application/json",
                                     "0"};
  busy.token_answers = {too_many, too_many, too_many};
  RestService refused(busy.Settings());
  long status = 0;
  EXPECT_THAT(MessageOf<ERestError>([&] { Price(refused); }, &status),
              HasSubstr("Limite excedido (HTTP 429)"));
  EXPECT_EQ(status, 429);
  EXPECT_EQ(busy.token_requests, 2);
}

// Each case gives the status, type and body of a single price reply and the exact message
// expected. "rest" cases raise ERestError carrying the HTTP status. "reply" cases come back as 200
// but cannot be read, and raise ERestReplyError.
TEST(RestService, ErrorFormsOfThePriceCall) {
  const struct {
    int status;
    std::string content_type;
    std::string body;
    const char* kind;
    std::string message;
  } cases[] = {
      {400, "application/json",
       R"({"msgs":["CEP de destino inválido.","Peso excedido."],"date":"2026-10-05","path":"/x"})",
       "rest", "CEP de destino inválido.; Peso excedido. (HTTP 400)"},
      {500, "application/json", R"({"msgs":["Erro interno"],"stackTrace":"..."})", "rest",
       "Erro interno (HTTP 500)"},
      {403, "application/json", R"({"msgs":["Forbidden"]})", "rest",
       "The price API is not enabled for postcard 0067599079: the contract must include it "
       "(Forbidden) (HTTP 403)"},
      {502, "text/html", "<html><body><h1>502 Bad Gateway</h1></body></html>", "rest",
       "Bad Gateway (HTTP 502)"},
      {503, "", "", "rest", "Service Unavailable (HTTP 503)"},
      {200, "text/html", "<html>maintenance</html>", "reply",
       "The price reply of the REST API is not JSON"},
      {200, "application/json", R"([{"pcFinal":"1,00"}])", "reply",
       "The price reply of the REST API is not an object as expected"},
      {200, "application/json", R"({"coProduto":"03220"})", "reply",
       "The price reply of the REST API has neither a price nor an error"},
  };
  for (const auto& c : cases) {
    FakeRestApi api;
    api.price_answers = {{c.status, c.body, c.content_type}};
    RestService service(api.Settings());
    // Starting at -1 makes a status that was never filled in fail the comparison below.
    long status = -1;
    const std::string message = std::string(c.kind) == "rest"
                                    ? MessageOf<ERestError>([&] { Price(service); }, &status)
                                    : MessageOf<ERestReplyError>([&] { Price(service); });
    EXPECT_EQ(message, c.message) << c.status << " " << c.body;
    if (std::string(c.kind) == "rest") {
      EXPECT_EQ(status, c.status);
    }
  }
}

// Seven codes make batches of 5 and 2 for each API, so four POSTs. The duplicate 03220 stays a
// record of its own, and the records follow the order of the codes asked.
TEST(RestService, SeveralCodesGoInBatchesOfFiveAndMergeInTheOrderAsked) {
  FakeRestApi api;
  RestService service(api.Settings());
  const auto result = Price(service, "03220,03298,04014,04510,04162,04669,03220");
  ASSERT_EQ(result->Servicos.size(), 7u);
  const int32_t expected[] = {3220, 3298, 4014, 4510, 4162, 4669, 3220};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(result->Servicos[i]->Codigo, expected[i]);
    EXPECT_EQ(result->Servicos[i]->Valor, "11,00") << result->Servicos[i]->MsgErro;
    EXPECT_EQ(result->Servicos[i]->PrazoEntrega, "4");
  }
  EXPECT_THAT(api.calls, ::testing::UnorderedElementsAre(
                             "POST /preco/v1/nacional", "POST /prazo/v1/nacional",
                             "POST /preco/v1/nacional", "POST /prazo/v1/nacional"));
  std::vector<json> prices = BodiesOf(api, "POST /preco");
  ASSERT_EQ(prices.size(), 2u);
  // The batches can arrive in either order, so the larger one is put first before the checks.
  if (prices[0]["parametrosProduto"].size() < prices[1]["parametrosProduto"].size())
    std::swap(prices[0], prices[1]);
  const json& first = prices[0];
  const json& third = prices[1];
  ASSERT_EQ(first["parametrosProduto"].size(), 5u);
  ASSERT_EQ(third["parametrosProduto"].size(), 2u);
  // Request numbers run across batches, so the second item of the two-item batch is number 7. Each
  // batch has its own idLote.
  EXPECT_EQ(third["parametrosProduto"][1]["nuRequisicao"], "7");
  EXPECT_NE(first["idLote"], third["idLote"]);
}

TEST(RestService, A206BatchGivesItemErrorsToTheirRecordsAndKeepsTheOthers) {
  FakeRestApi api;
  // Items in another order than asked, one with an error, the last one missing.
  api.price_answers = {
      {206,
       R"([{"coProduto":"03298","nuRequisicao":"2","pcFinal":"","txErro":"ERP-049: Servico adicional obrigatorio nao informado (016)."},
               {"coProduto":"03220","nuRequisicao":"1","pcFinal":"20,50","pcProduto":"20,50"}])"}};
  api.deadline_answers = {
      {206,
       R"([{"coProduto":"03220","nuRequisicao":"1","prazoEntrega":"2","entregaDomiciliar":"S","entregaSabado":"S"},
               {"coProduto":"03298","nuRequisicao":"2","prazoEntrega":"6"},
               {"coProduto":"04014","nuRequisicao":"3","txErro":"CEP de destino nao atendido"}])"}};
  RestService service(api.Settings());
  const auto result = Price(service, "03220,03298,04014");
  ASSERT_EQ(result->Servicos.size(), 3u);
  EXPECT_EQ(result->Servicos[0]->Valor, "20,50");
  EXPECT_EQ(result->Servicos[0]->PrazoEntrega, "2");
  EXPECT_EQ(result->Servicos[0]->Erro, "0");
  EXPECT_EQ(result->Servicos[1]->Codigo, 3298);
  // An error text "CODE: words" is split at ": " into Erro and MsgErro. A product with no item at
  // all gets the generic Erro "ERP" and a message naming it.
  EXPECT_EQ(result->Servicos[1]->Erro, "ERP-049");
  EXPECT_EQ(result->Servicos[1]->MsgErro, "Servico adicional obrigatorio nao informado (016).");
  EXPECT_EQ(result->Servicos[2]->Codigo, 4014);
  EXPECT_EQ(result->Servicos[2]->Erro, "ERP");
  EXPECT_THAT(result->Servicos[2]->MsgErro, HasSubstr("no item for product 04014"));
}

// Both records' errors come from 100,000-character texts. Each message must end in "..." and be no
// more than three characters longer than kMaxEchoedCharacters, and no more than 16 characters
// shorter.
TEST(RestService, AnItemsErrorTextIsCutAtTheBoundOfOtherOutsideTexts) {
  // 100 KB of error text in a price item and in a deadline item: each record shows its
  // first 512 characters and "...", in the lines and in the CSV alike.
  const std::string words(100'000, 'x');
  FakeRestApi api;
  api.price_answers = {
      {206, R"([{"coProduto":"03220","nuRequisicao":"1","txErro":"ERP-013: )" + words +
                R"("},{"coProduto":"03298","nuRequisicao":"2","pcFinal":"10,00"}])"}};
  api.deadline_answers = {{206, R"([{"coProduto":"03220","nuRequisicao":"1","prazoEntrega":"2"},
               {"coProduto":"03298","nuRequisicao":"2","txErro":")" +
                                    words + R"("}])"}};
  RestService service(api.Settings());
  const auto result = Price(service, "03220,03298");
  ASSERT_EQ(result->Servicos.size(), 2u);
  for (const auto& record : result->Servicos) {
    SCOPED_TRACE(record->Codigo);
    const std::string& message = record->MsgErro;
    EXPECT_LE(message.size(), kMaxEchoedCharacters + 3);
    EXPECT_GE(message.size(), kMaxEchoedCharacters - 16);
    EXPECT_EQ(message.substr(message.size() - 3), "...");
  }
}

// The records of a query in one text each (code, price, days, error, message), or the
// exception it raised.
std::vector<std::string> Outcome(RestService& service, const std::string& codes) {
  // Each record becomes "code|price|days|error|message", or the single line "raised: " and the
  // exception text, so whole outcomes can be compared across runs.
  std::vector<std::string> lines;
  try {
    const auto result = Price(service, codes);
    for (const auto& record : result->Servicos)
      lines.push_back(std::to_string(record->Codigo) + "|" + record->Valor + "|" +
                      record->PrazoEntrega + "|" + record->Erro + "|" + record->MsgErro);
  } catch (const std::exception& e) {
    lines.push_back(std::string("raised: ") + e.what());
  }
  return lines;
}

// Every case runs twice, once with the price answer slower (150 ms against 30 ms) and once with
// the deadline slower. Both runs must give the same lines, and max_in_flight of 2 shows that the
// two requests overlapped.
TEST(RestService, PriceAndDeadlineGoAtOnceAndGiveTheSameOutcomeWhicheverAnswersFirst) {
  using Answer = FakeRestApi::Answer;
  // A 400 whose message carries a business code becomes the record's error: price 0,00, while the
  // deadline's 4 days are kept.
  const Answer item_error{400, R"({"msgs":["ERP-013: Vlr declarado nao permitido"]})"};
  const Answer refused{401, R"({"msgs":["Token expirado"]})"};
  const Answer too_many{429, R"({"msgs":["Limite de requisicoes"]})", "application/json", "0"};
  const Answer failed{500, R"({"msgs":["Falha interna"]})"};
  const Answer partial{
      206,
      R"([{"coProduto":"03298","nuRequisicao":"2","txErro":"ERP-049: Servico adicional obrigatorio nao informado (016)."},
          {"coProduto":"03220","nuRequisicao":"1","pcFinal":"20,50","pcProduto":"20,50"}])"};
  const struct {
    const char* mix;
    std::string codes;
    std::vector<Answer> prices, deadlines;
    std::vector<std::string> outcome;  // a part of each line, in order
    int token_requests;
  } cases[] = {
      {"one product failing", "03220", {item_error}, {}, {"3220|0,00|4|ERP-013|Vlr declarado"}, 1},
      {"a 206 batch",
       "03220,03298",
       {partial},
       {},
       {"3220|20,50|4|0|", "3298|0,00|4|ERP-049|Servico adicional"},
       1},
      {"a 401 on both, renewed once", "03220", {refused}, {refused}, {"3220|11,00|4|0|"}, 2},
      {"a 401 on both batches, renewed once",
       "03220,03298",
       {refused},
       {refused},
       {"3220|11,00|4|0|", "3298|11,00|4|0|"},
       2},
      {"a 429 on the deadline", "03220", {}, {too_many}, {"raised: "}, 1},
      {"a 500 price and a 429 deadline: the price's failure",
       "03220,03298",
       {failed},
       {too_many},
       {"raised: Falha interna"},
       1},
  };
  for (const auto& c : cases) {
    // Index 0 holds the run where the deadline is slower, and index 1 the run where the price is
    // slower.
    std::vector<std::string> outcomes[2];
    for (int slow_price = 0; slow_price < 2; ++slow_price) {
      FakeRestApi api;
      api.token_answers = {api.TokenAnswer(std::chrono::hours(24), -180, "old"),
                           api.TokenAnswer(std::chrono::hours(24), -180, "new")};
      api.price_answers = c.prices;
      api.deadline_answers = c.deadlines;
      api.price_delay = std::chrono::milliseconds(slow_price ? 150 : 30);
      api.deadline_delay = std::chrono::milliseconds(slow_price ? 30 : 150);
      RestService service(api.Settings());
      outcomes[slow_price] = Outcome(service, c.codes);
      EXPECT_EQ(api.token_requests, c.token_requests) << c.mix;
      EXPECT_EQ(api.max_in_flight, 2) << c.mix;
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << c.mix;
    ASSERT_EQ(outcomes[0].size(), c.outcome.size()) << c.mix;
    for (std::size_t i = 0; i < c.outcome.size(); ++i)
      EXPECT_THAT(outcomes[0][i], HasSubstr(c.outcome[i])) << c.mix;
  }
}

// Both delays are the same, so all requests that were started together overlap. max_in_flight then
// counts how many the service opened at once.
TEST(RestService, BatchesOfOneQueryGoAtOnceAndMergeInTheOrderAsked) {
  FakeRestApi api;
  // Long enough for the sixth call to start before the first ends, even under a thread
  // checker, which makes starting a thread slow.
  api.price_delay = api.deadline_delay =
      std::chrono::milliseconds(testing::kThreadSanitizerBuild ? 1000 : 100);
  RestService service(api.Settings());
  // Twelve products: three batches each of price and deadline, six calls at once.
  std::string codes;
  // The codes are 4000, 4003 up to 4033. Each text has four characters, so a record's line starts
  // with the code and a "|" in its first five characters.
  for (int i = 0; i < 12; ++i) codes += (i ? "," : "") + std::to_string(4000 + i * 3);
  const auto lines = Outcome(service, codes);
  ASSERT_EQ(lines.size(), 12u);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(lines[i].substr(0, 5), std::to_string(4000 + i * 3) + "|") << lines[i];
  // Twelve products make three batches per API (5, 5 and 2), and all six requests must be in
  // flight together.
  EXPECT_EQ(api.max_in_flight, 6);
}

// Each input fails checks made before any request. A weight that is not a number, format 9 and a
// code that is not numeric raise EConvertError quoting the value. FAC prices and dated deadlines
// raise ERestError. The zero token count shows that even the token was never asked for.
TEST(RestService, InputTheApiCannotTakeIsRefusedBeforeAnythingIsSent) {
  FakeRestApi api;
  RestService service(api.Settings());
  EXPECT_THAT(MessageOf<EConvertError>([&] { Price(service, "03220", "um quilo"); }),
              HasSubstr("'um quilo'"));
  EXPECT_THAT(MessageOf<EConvertError>([&] {
                service.Contract().CalcPrecoPrazo("", "", "03220", "12420010", "11420010", "1", 9,
                                                  0, 0, 0, 0, "N", 0, "N");
              }),
              HasSubstr("'9'"));
  EXPECT_THAT(MessageOf<EConvertError>([&] { Price(service, "SEDEX"); }), HasSubstr("'SEDEX'"));
  EXPECT_THAT(MessageOf<ERestError>([&] { service.Contract().CalcPrecoFAC("03220", "1", ""); }),
              HasSubstr("CalcPrecoFAC is not offered by the REST API"));
  EXPECT_THAT(MessageOf<ERestError>([&] {
                service.Contract().CalcPrazoData("03220", "12420010", "11420010", "05/10/2026");
              }),
              HasSubstr("not offered by the REST API"));
  EXPECT_EQ(api.token_requests, 0);
  EXPECT_TRUE(api.calls.empty());
}

// Contract and DR from the settings go into the token request body. The DR "10" is sent as the
// number 10.
TEST(RestService, ContractAndDrTravelWithTheTokenRequest) {
  FakeRestApi api;
  RestSettings settings = api.Settings();
  settings.contract = "9912208555";
  settings.dr = "10";
  RestService service(settings);
  service.Contract().CalcPrazo("03220", "12420010", "11420010");
  EXPECT_EQ(json::parse(api.last_token_body),
            json({{"numero", "0067599079"}, {"contrato", "9912208555"}, {"dr", 10}}));
}

// The token reply of a postcard whose contract and DR the token API names.
FakeRestApi::Answer WithAccount(FakeRestApi::Answer answer, const std::string& environment) {
  // Adds a fixed company number and a postage card with contract 9912345678 and DR 20 to a token
  // reply. The contract-services path shown later is built from these fields.
  json body = json::parse(answer.body);
  body["ambiente"] = environment;
  body["cnpj"] = "34028316000103";
  body["cartaoPostagem"] = {{"numero", "0067599079"}, {"contrato", "9912345678"}, {"dr", 20}};
  answer.body = body.dump();
  return answer;
}

// With empty settings the token's contract and DR 20 are sent; settings that name a contract and
// DR override them. A single code sends both as query parameters of the GET, and a batch sends
// them in every item of its body.
TEST(RestService, TheTokensContractAndDrPriceEveryItemUnlessTheSettingsNameOthers) {
  const struct {
    std::string contract, dr;
    std::string sent_contract;
    int sent_dr;
  } cases[] = {
      {"", "", "9912345678", 20},
      {"9912208555", "10", "9912208555", 10},
  };
  for (const auto& c : cases) {
    FakeRestApi api;
    api.IssueToken = [&api] {
      return WithAccount(api.TokenAnswer(std::chrono::hours(24), -180), "PRODUCAO");
    };
    RestSettings settings = api.Settings();
    settings.contract = c.contract;
    settings.dr = c.dr;
    RestService service(settings);
    Price(service, "03220");
    Price(service, "03220,03298");
    // The calls are the single query's price and deadline GETs, then the batch's two POSTs. The
    // token is requested only once for both queries.
    ASSERT_EQ(api.calls.size(), 4u);
    const auto get = std::find_if(api.calls.begin(), api.calls.end(), [](const std::string& call) {
      return call.rfind("GET /preco", 0) == 0;
    });
    ASSERT_NE(get, api.calls.end());
    EXPECT_THAT(*get,
                HasSubstr("&nuContrato=" + c.sent_contract + "&nuDR=" + std::to_string(c.sent_dr)));
    const std::vector<json> batches = BodiesOf(api, "POST /preco");
    ASSERT_EQ(batches.size(), 1u);
    for (const auto& item : batches[0]["parametrosProduto"]) {
      EXPECT_EQ(item["nuContrato"], c.sent_contract);
      EXPECT_EQ(item["nuDR"], c.sent_dr);
    }
    EXPECT_EQ(api.token_requests, 1);
  }
}

TEST(RestService, DeclaredValueAndMandatoryServicesFollowTheProductsOwnList) {
  FakeRestApi api;
  // Builds a product's service list. Services 019 and 065 get a maximum declared value, so either
  // can carry the declared value of 100 that ask() sends.
  const auto list = [](std::vector<std::pair<std::string, std::string>> services) {
    json items = json::array();
    for (const auto& [code, indicator] : services) {
      json item = {{"codigo", code}, {"nome", "x"}, {"sgIndicador", indicator}};
      if (code == "019" || code == "065") item["vlMaxDeclarado"] = "10.000,00";
      items.push_back(item);
    }
    return FakeRestApi::Answer(200, items.dump());
  };
  // 03140 lists 001 and 019 as optional, so the declared value goes out as 019. 03247 also lists
  // 016 as mandatory ("O"), so 016 is sent after 019 and a note says it was added.
  api.additional_services["03140"] = list({{"001", "P"}, {"019", "P"}});
  api.additional_services["03247"] = list({{"016", "O"}, {"001", "P"}, {"019", "P"}});
  RestService service(api.Settings());
  const auto ask = [&](const std::string& product) {
    auto result = service.Contract().CalcPreco("", "", product, "12420010", "11420010", "1", 1, 20,
                                               10, 15, 0, "N", 100, "N");
    // Moves the first record out before the result is destroyed at the end of the lambda.
    return std::move(result->Servicos.front());
  };
  // From the API: SEDEX 12 declares with 019; SEDEX Reverso cannot go without 016,
  // which is added and said.
  ask("03140");
  EXPECT_THAT(api.calls.back(), HasSubstr("servicosAdicionais=019"));
  const auto reverse = ask("03247");
  EXPECT_THAT(api.calls.back(), HasSubstr("servicosAdicionais=019&servicosAdicionais=016"));
  EXPECT_THAT(reverse->obsFim, HasSubstr("Serviço adicional obrigatório 016 incluído."));
  // Without an answer (404 here), the known families: Mini Envios takes 065, SEDEX 10 019.
  ask("04227");
  EXPECT_THAT(api.calls.back(), HasSubstr("servicosAdicionais=065"));
  ask("03158");
  EXPECT_THAT(api.calls.back(), HasSubstr("servicosAdicionais=019"));
  // Each product's list is asked once for the run.
  const int asked = api.additional_services_requests;
  ask("03140");
  ask("04227");
  EXPECT_EQ(api.additional_services_requests, asked);
}

// A 400 that carries an "ERP-" business code on a single GET becomes that record's error, and the
// deadline, fetched at the same time, still fills in its days.
TEST(RestService, AProductsBusinessErrorIsItsRecordByGetAndByBatch) {
  const std::string error =
      R"({"msgs":["ERP-049: Servico adicional obrigatorio nao informado (016)."]})";
  {
    FakeRestApi api;
    api.price_answers = {{400, error}};
    RestService service(api.Settings());
    const auto result = Price(service, "03247");
    ASSERT_EQ(result->Servicos.size(), 1u);
    EXPECT_EQ(result->Servicos[0]->Erro, "ERP-049");
    EXPECT_EQ(result->Servicos[0]->MsgErro, "Servico adicional obrigatorio nao informado (016).");
    EXPECT_EQ(result->Servicos[0]->PrazoEntrega, "4");  // the deadline still came
  }
  {
    // A batch answered 400 whose body is still the item list.
    FakeRestApi api;
    // The batch's 400 body is an item list. Each item is read as usual, so only the item with
    // txErro gets an error.
    api.price_answers = {{400, json::array({{{"coProduto", "03247"},
                                             {"nuRequisicao", "1"},
                                             {"txErro",
                                              "ERP-049: Servico adicional obrigatorio "
                                              "nao informado (016)."}},
                                            {{"coProduto", "03220"},
                                             {"nuRequisicao", "2"},
                                             {"pcProduto", "10,00"},
                                             {"pcFinal", "10,00"}}})
                                   .dump()}};
    RestService service(api.Settings());
    const auto result = Price(service, "03247,03220");
    ASSERT_EQ(result->Servicos.size(), 2u);
    EXPECT_EQ(result->Servicos[0]->Erro, "ERP-049");
    EXPECT_EQ(result->Servicos[1]->Erro, "0");
    EXPECT_EQ(result->Servicos[1]->Valor, "10,00");
  }
  {
    // A 400 without a business code still fails the query.
    FakeRestApi api;
    // This body has "mensagem" but no msgs and no business code, so the query raises, with that
    // text and the status.
    api.price_answers = {{400, R"({"mensagem":"CEP invalido"})"}};
    RestService service(api.Settings());
    EXPECT_EQ(MessageOf<ERestError>([&] { Price(service); }), "CEP invalido (HTTP 400)");
  }
}

TEST(RestService, AnItemThatAnswersForAnotherProductIsThatRecordsError) {
  {
    // A 206 batch whose item for request 1 is another product.
    FakeRestApi api;
    // The item for request 1 names 04014 while 03220 was asked. Its price 99,00 is not taken, and
    // the record gets Erro "ERP".
    api.price_answers = {
        {206,
         R"([{"coProduto":"04014","nuRequisicao":"1","pcFinal":"99,00","pcProduto":"99,00"},
             {"coProduto":"03298","nuRequisicao":"2","pcFinal":"11,00","pcProduto":"11,00"}])"}};
    RestService service(api.Settings());
    const auto result = Price(service, "03220,03298");
    ASSERT_EQ(result->Servicos.size(), 2u);
    const cServico& foreign = *result->Servicos[0];
    EXPECT_EQ(foreign.Codigo, 3220);
    EXPECT_EQ(foreign.Erro, "ERP");
    EXPECT_THAT(foreign.MsgErro, HasSubstr("reply for product 04014, asked 03220"));
    EXPECT_NE(foreign.Valor, "99,00");
    EXPECT_EQ(result->Servicos[1]->Erro, "0");
    EXPECT_EQ(result->Servicos[1]->Valor, "11,00");
  }
  const struct {
    const char* name;
    FakeRestApi::Answer price;
    FakeRestApi::Answer deadline;
    const char* message;
  } gets[] = {
      {"price for another code",
       {200, R"({"coProduto":"03298","pcFinal":"10,00"})"},
       {},
       "reply for product 03298, asked 03220"},
      {"deadline for another code",
       {},
       {200, R"({"coProduto":"4014","prazoEntrega":2})"},
       "reply for product 4014, asked 03220"},
      {"a price that is true",
       {200, R"({"coProduto":"03220","pcFinal":true})"},
       {},
       "pcFinal is not a sum of money: true"},
      {"a price of 1e+308",
       {200, R"({"coProduto":"03220","pcFinal":1e+308})"},
       {},
       "pcFinal is not a sum of money: 1e+308"},
  };
  for (const auto& c : gets) {
    SCOPED_TRACE(c.name);
    FakeRestApi api;
    // An empty body marks a side with no script, and its queue is left empty.
    if (!c.price.body.empty()) api.price_answers = {c.price};
    if (!c.deadline.body.empty()) api.deadline_answers = {c.deadline};
    RestService service(api.Settings());
    const auto result = Price(service);
    ASSERT_EQ(result->Servicos.size(), 1u);
    EXPECT_EQ(result->Servicos[0]->Codigo, 3220);
    EXPECT_EQ(result->Servicos[0]->Erro, "ERP");
    EXPECT_THAT(result->Servicos[0]->MsgErro, HasSubstr(c.message));
    EXPECT_THAT(result->Servicos[0]->Valor, ::testing::AnyOf("", "0,00"));
  }
  // Leading zeros left out still name the product asked.
  FakeRestApi api;
  // "3220" and "03220" name the same product once leading zeros are ignored, so the price is
  // accepted.
  api.price_answers = {{200, R"({"coProduto":"3220","pcFinal":"10,00"})"}};
  RestService service(api.Settings());
  EXPECT_EQ(Price(service)->Servicos[0]->Valor, "10,00");
}

TEST(RestService, EveryReplyIsBoundedAtOneMebibyteWhateverTheTransportAllows) {
  // The body is kMaxReplyBytes of text plus its JSON wrapper, so it is a little over the bound.
  // The transport allows 64 MiB (64 << 20), so the failure can only come from the service's own
  // bound.
  const std::string large =
      R"({"msgs":[")" + std::string(rest::kMaxReplyBytes, 'x') + R"("],"token":"t"})";
  const struct {
    const char* name;
    bool token;
    int status;
  } cases[] = {{"token", true, 201}, {"price", false, 200}, {"error body", false, 400}};
  // The same bound applies to a 201 token reply, a 200 price reply and a 400 error body, and each
  // raises ESOAPHTTPException.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRestApi api;
    if (c.token)
      api.token_answers = {{c.status, large}};
    else
      api.price_answers = {{c.status, large}};
    RestSettings settings = api.Settings();
    settings.transport.max_reply_bytes = 64u << 20;
    RestService service(settings);
    EXPECT_THAT(MessageOf<ESOAPHTTPException>([&] { Price(service); }),
                HasSubstr("Reply larger than 1 MiB"));
  }
}

// With a 150 ms pause per piece, any body of 4 or more bytes takes at least four pauses, 600 ms.
// No single request reaches 1500 ms, but several such replies in a row do, so the shared budget is
// what runs out.
TEST(RestService, EveryRequestOfACallTheTokensIncludedSharesOneDeadline) {
  FakeRestApi api;
  // Each reply comes in pieces, well within the stall and exchange limits; a call sends
  // five requests (token, additional services, contract services, price, deadline).
  api.trickle = std::chrono::milliseconds(150);
  RestSettings settings = api.Settings();
  settings.transport.call_timeout = std::chrono::milliseconds(1500);
  RestService service(settings);
  EXPECT_THAT(MessageOf<ESOAPHTTPException>([&] { Price(service); }),
              HasSubstr("Call took longer than 1500 ms in all"));
}

// A price call's outcome: "result", or "failed: " and the message.
std::string CallOutcome(RestService& service) {
  try {
    Price(service);
    return "result";
  } catch (const std::exception& error) {
    return std::string("failed: ") + error.what();
  }
}

TEST(RestService, PeakMemoryOfAHostileReplyIsBoundedBySize) {
  // The peak resident memory of the child would include the sanitizer's own allocations, so the
  // test is skipped in those builds.
  if (testing::kSanitizerBuild) GTEST_SKIP() << "the sanitizer's own memory would be measured";
  // What one reply may add to the resident memory: a fixed allowance and a multiple of
  // what is read of it.
  constexpr long kAllowanceKiB = 4 * 1024;
  constexpr long kPerByte = 16;
  // Repeats the element, comma-separated, until the text reaches at least `bytes`, then closes the
  // array. With just_within = kMaxReplyBytes - 16, it stops at most one element plus a comma past
  // that length and then adds "]". For "{}" that is at most kMaxReplyBytes - 12, so the body stays
  // inside the bound.
  const auto list_of = [](const std::string& element, std::size_t bytes) {
    std::string text = "[" + element;
    text.reserve(bytes + element.size() + 2);
    while (text.size() < bytes) text += "," + element;
    return text + "]";
  };
  const std::size_t just_within = rest::kMaxReplyBytes - 16;
  const std::string sound_price = R"({"coProduto":"03220","pcFinal":"10,00"})";
  struct Case {
    const char* name;
    bool token;
    int status;
    std::string body;
  };
  // The first case is 63 MiB, far past the bound. The others stay just inside it but are built to
  // be costly once parsed: many empty objects or texts, or about half a million nested arrays.
  const std::vector<Case> cases = {
      {"63 MiB of empty objects, price", false, 200, list_of("{}", std::size_t{63} << 20)},
      {"1 MiB of empty objects, price", false, 200, list_of("{}", just_within)},
      {"1 MiB of empty texts, price", false, 200, list_of(R"("")", just_within)},
      {"1 MiB of nested lists, price", false, 200,
       std::string(just_within / 2, '[') + std::string(just_within / 2, ']')},
      {"1 MiB of empty objects, error body", false, 500, list_of("{}", just_within)},
      {"1 MiB of empty objects, token", true, 201, list_of("{}", just_within)},
      {"1 MiB of small objects, token", true, 201, list_of(R"({"a":[0]})", just_within)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRestApi api;
    // The first call of the child is sound; the measured one, on a service of its own,
    // gets the hostile reply.
    if (c.token)
      api.token_answers = {api.TokenAnswer(std::chrono::hours(24), -180), {c.status, c.body}};
    else
      api.price_answers = {{200, sound_price}, {c.status, c.body}};
    // Runs in a child process so that the measurement and any heap growth leave the test process
    // untouched. The report is the added KiB, then the warm call's outcome, then the measured
    // call's outcome, one per line.
    const std::string report = testing::RunInChildProcess([&] {
      RestService warm(api.Settings());
      const std::string first = CallOutcome(warm);
      std::string outcome;
      const long added = testing::PeakMemoryAddedKiB([&] {
        RestService measured(api.Settings());
        outcome = CallOutcome(measured);
      });
      return std::to_string(added) + "\n" + first + "\n" + outcome;
    });
    std::istringstream lines(report);
    long added_kib = -1;
    std::string first, outcome;
    // The number is read first. ignore() skips the newline after it so that getline reads the next
    // line in full, and added_kib stays -1 if the number cannot be read.
    lines >> added_kib;
    lines.ignore();
    std::getline(lines, first);
    std::getline(lines, outcome);
    EXPECT_EQ(first, "result");
    EXPECT_THAT(outcome, HasSubstr("failed: "));
    ASSERT_GE(added_kib, 0) << report;
    // Only what can be read counts: a body longer than kMaxReplyBytes is charged as
    // kMaxReplyBytes. So the 63 MiB case gets the same limit as the 1 MiB cases.
    const long read_kib = static_cast<long>(std::min(c.body.size(), rest::kMaxReplyBytes) / 1024);
    EXPECT_LE(added_kib, kAllowanceKiB + kPerByte * read_kib) << outcome;
  }
}

TEST(RestService, MemoryThatRunsOutFailsThatCallAloneWithAClearMessage) {
  if (testing::kSanitizerBuild)
    GTEST_SKIP() << "the sanitizer's own memory would count against the limit";
  FakeRestApi api;
  const std::string sound = R"({"coProduto":"03220","pcFinal":"10,00"})";
  // About 900 KiB of text inside an otherwise sound price reply. The second call gets it, while
  // the first and third get the sound reply.
  const std::string large =
      R"({"coProduto":"03220","pcFinal":"10,00","x":")" + std::string(900 * 1024, 'x') + "\"}";
  api.price_answers = {{200, sound}, {200, large}, {200, sound}};
  const std::string report = testing::RunInChildProcess([&] {
    RestService service(api.Settings());
    std::string outcomes = CallOutcome(service);
    // Room for little more data than the process holds now, its free heap given back
    // first.
    ::malloc_trim(0);
    rlimit unlimited{};
    getrlimit(RLIMIT_DATA, &unlimited);
    rlimit tight = unlimited;
    // Caps the data segment at the current VmData plus 256 KiB, which is too little for the 900
    // KiB reply. The original limit is put back before the third call, which must then succeed on
    // the same service.
    tight.rlim_cur = static_cast<rlim_t>(testing::ProcessStatusKiB("VmData:") + 256) * 1024;
    setrlimit(RLIMIT_DATA, &tight);
    const std::string failed = CallOutcome(service);
    setrlimit(RLIMIT_DATA, &unlimited);
    return outcomes + "\n" + failed + "\n" + CallOutcome(service);
  });
  std::istringstream lines(report);
  std::string first, failed, after;
  std::getline(lines, first);
  std::getline(lines, failed);
  std::getline(lines, after);
  EXPECT_EQ(first, "result") << report;
  // The failing call must report the lack of memory as its own error, and the service must stay
  // usable afterwards.
  EXPECT_THAT(failed, ::testing::MatchesRegex("failed: Not enough memory to .*")) << report;
  EXPECT_EQ(after, "result") << report;
}

TEST(RestService, ATokenInsideTheMarginOnArrivalServesTheCallsThatFollow) {
  // Both expiries are already inside the 30-minute margin when the token arrives, yet 32 quick
  // calls still share that one token.
  for (const auto ahead : {std::chrono::minutes(20), std::chrono::minutes(4)}) {
    FakeRestApi api;
    api.IssueToken = [&api, ahead] { return api.TokenAnswer(ahead, -180); };
    RestService service(api.Settings());
    for (int i = 0; i < 32; ++i) service.Contract().CalcPrazo("03220", "12420010", "11420010");
    EXPECT_EQ(api.token_requests, 1) << ahead.count();
  }
}

TEST(RestService, ServicesSharingOneStateAskForOneTokenAndKeepTheirProductLists) {
  FakeRestApi api;
  const RestSettings settings = api.Settings();
  // Both services use the same shared state, so the second one finds the token the first one got,
  // and the counter read from the first one covers both.
  const auto shared = MakeRestSharedState(settings);
  RestService first(settings, shared);
  RestService second(settings, shared);
  Price(first, "03140");
  Price(second, "03140");
  EXPECT_EQ(api.token_requests, 1);
  EXPECT_EQ(RestServiceCounters::TokenRequests(first), 1);
}

TEST(RestService, FailureTextsCarryTheServersWordsAndTheEnvironmentToChoose) {
  {
    FakeRestApi api;
    // The text of a 401 from the token endpoint is taken from its "message" field and passed on in
    // the login error.
    api.token_answers = {{401, R"({"message":"Usuario ou senha invalidos"})"}};
    RestSettings settings = api.Settings();
    RestService service(settings);
    const std::string message = MessageOf<ELoginRejected>([&] { Price(service); });
    EXPECT_THAT(message, HasSubstr("Usuario ou senha invalidos"));
  }
  {
    FakeRestApi api;
    api.IssueToken = [&api] {
      return WithAccount(api.TokenAnswer(std::chrono::hours(24), -180), "HOMOLOGACAO");
    };
    // Two GTW-008 401s: one for the first price call, and one for its repeat after the renewal.
    // The resulting login error names the code and advises choosing the environment.
    api.price_answers = {{401, R"({"msgs":["GTW-008: Token não válido para este ambiente."]})"},
                         {401, R"({"msgs":["GTW-008: Token não válido para este ambiente."]})"}};
    RestService service(api.Settings());
    const std::string message = MessageOf<ELoginRejected>([&] { Price(service); });
    EXPECT_THAT(message, HasSubstr("GTW-008"));
    EXPECT_THAT(message, HasSubstr("choose the environment"));
  }
}

TEST(RestService, TheContractsServicesComeFromTheTokensAccount) {
  FakeRestApi api;
  api.IssueToken = [&api] {
    return WithAccount(api.TokenAnswer(std::chrono::hours(24), -180), "PRODUCAO");
  };
  // The listing is read from "itens", keeping code and description in order. The "page" object
  // here is empty.
  api.contract_services = {
      200, R"({"itens":[{"codigo":"03220","descricao":"SEDEX CONTRATO AG","coSegmento":"2"},)"
           R"({"codigo":"03298","descricao":"PAC CONTRATO AG","coSegmento":"2"}],"page":{}})"};
  RestService service(api.Settings());
  const auto services = service.ContractServices();
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(services[1].code, "03298");
  EXPECT_EQ(services[1].name, "PAC CONTRATO AG");
  // The path is built from the token's company number, contract and postcard, and asks for page 0
  // with up to 500 entries.
  EXPECT_EQ(api.contract_services_target,
            "/meucontrato/v1/empresas/34028316000103/contratos/9912345678/cartoes/0067599079/"
            "servicos?page=0&size=500");
}

TEST(RestService, AProductTheContractDoesNotListIsStillAskedAndWarnedAbout) {
  FakeRestApi api;
  api.IssueToken = [&api] {
    return WithAccount(api.TokenAnswer(std::chrono::hours(24), -180), "PRODUCAO");
  };
  api.contract_services = {200, R"({"itens":[{"codigo":"03220","descricao":"SEDEX"}]})"};
  RestService service(api.Settings());
  const std::string note = "Produto 04014 não consta dos serviços do contrato.";
  // Both products are priced in one batch. Only 04014, which is missing from the contract's list,
  // gets the note after the deadline's own note, and it is still priced at 11,00 (10,00 plus own
  // hand).
  const auto batch = Price(service, "03220,04014");
  EXPECT_THAT(batch->Servicos[0]->obsFim, Not(HasSubstr("não consta")));
  EXPECT_EQ(batch->Servicos[1]->obsFim, "Prazo normal. " + note);
  EXPECT_EQ(batch->Servicos[1]->Valor, "11,00");  // asked all the same
  // Without a list (the call fails), nobody is warned.
  FakeRestApi unknown;
  RestService other(unknown.Settings());
  EXPECT_THAT(Price(other, "04014")->Servicos[0]->obsFim, Not(HasSubstr("não consta")));
}

}  // namespace
}  // namespace consulta

namespace consulta {
namespace {

// Replies recorded from the operator's API (as peers' tests keep them), replayed.

// The additional services the operator lists for 03247 SEDEX Reverso: 016 mandatory,
// requiring 019 and excluding 001; the range only on 019, as numbers.
constexpr const char* kReverseServices = R"([
  {"codigo":"016","nome":"COLETA DOMICILIAR REVERSA","sigla":"CR","sgIndicador":"O",
   "requeridos":[{"coRequerido":"019","coSubstituto":null}],
   "excludentes":[{"coExcludente":"001"}],"dtIniVigencia":"2020-01-01","dtFimVigencia":null},
  {"codigo":"001","nome":"AVISO DE RECEBIMENTO","sigla":"AR","sgIndicador":"P",
   "requeridos":[],"excludentes":[]},
  {"codigo":"019","nome":"VALOR DECLARADO NACIONAL","sigla":"VD","sgIndicador":"P",
   "vlMinDeclarado":25.0,"vlMaxDeclarado":10000.5,"requeridos":[],"excludentes":[]}])";

// A price-only query with own hand "N". Only the declared value and the receipt notice vary
// between callers.
std::unique_ptr<cResultado> PriceOnly(RestService& service, const std::string& codes,
                                      double declared, const std::string& receipt) {
  return service.Contract().CalcPreco("", "", codes, "12420010", "11420010", "1", 1, 20, 10, 15, 0,
                                      "N", declared, receipt);
}

// Receipt notice "S" would normally send 001. The 03247 list makes 016 mandatory, 016 excludes 001
// and requires 019, so 016 and then 019 are sent and each change is noted.
TEST(RestServiceRecorded, SedexReversoWithAReceiptNoticeSendsWhatItsListAllows) {
  FakeRestApi api;
  api.additional_services["03247"] = {200, kReverseServices};
  RestService service(api.Settings());
  const auto result = PriceOnly(service, "03247", 0, "S");
  // The list lookup is not a price or deadline request, so the one recorded call is the price GET.
  ASSERT_EQ(api.calls.size(), 1u);
  EXPECT_THAT(api.calls[0], ::testing::EndsWith("&servicosAdicionais=016&servicosAdicionais=019"));
  EXPECT_THAT(api.calls[0], Not(HasSubstr("servicosAdicionais=001")));
  const std::string& note = result->Servicos[0]->obsFim;
  EXPECT_THAT(note, HasSubstr("Serviço adicional obrigatório 016 incluído."));
  EXPECT_THAT(note, HasSubstr("001 retirado: o serviço obrigatório 016 não o admite."));
  EXPECT_THAT(note, HasSubstr("019 incluído: o serviço 016 o requer."));
}

TEST(RestServiceRecorded, ADeclaredValueOutsideTheRangeIsThatRecordsErrorAndIsNotSent) {
  FakeRestApi api;
  api.additional_services["03247"] = {200, kReverseServices};
  api.additional_services["03298"] = {
      200, R"([{"codigo":"064","sgIndicador":"P","vlMinDeclarado":24.5,"vlMaxDeclarado":3000}])"};
  RestService service(api.Settings());
  // A declared value of 20 is below both ranges (25,00 for 03247 and 24,50 for 03298), so both
  // records get an error and nothing is sent for this query.
  const auto result = PriceOnly(service, "03247,03298", 20, "N");
  ASSERT_EQ(result->Servicos.size(), 2u);
  EXPECT_EQ(result->Servicos[0]->Codigo, 3247);
  EXPECT_NE(result->Servicos[0]->Erro, "0");
  // The limits 25.0 and 10000.5 from the list are written as Brazilian money text, "R$ 25,00" and
  // "R$ 10.000,50".
  EXPECT_EQ(result->Servicos[0]->MsgErro,
            "Valor declarado R$ 20,00 não permitido para o produto 03247: aceito entre R$ 25,00 e "
            "R$ 10.000,50.");
  EXPECT_EQ(result->Servicos[1]->Codigo, 3298);
  EXPECT_NE(result->Servicos[1]->Erro, "0");
  // Nothing of a refused product goes out; the others are asked as usual.
  const auto asked = PriceOnly(service, "03247,03298", 30, "N");
  EXPECT_EQ(asked->Servicos[0]->Erro, "0");
  EXPECT_EQ(asked->Servicos[1]->Erro, "0");
  ASSERT_EQ(api.calls.size(), 1u);
  EXPECT_THAT(api.calls[0], HasSubstr("POST /preco/v1/nacional"));
  // 3500 is above 03298's maximum of 3000 but inside 03247's range. Only 03247 is asked, on its
  // own, as a GET.
  const auto one = PriceOnly(service, "03247,03298", 3500, "N");
  EXPECT_EQ(one->Servicos[0]->Erro, "0");
  EXPECT_THAT(one->Servicos[1]->MsgErro, HasSubstr("aceito entre R$ 24,50 e R$ 3.000,00"));
  ASSERT_EQ(api.calls.size(), 2u);
  EXPECT_THAT(api.calls[1], HasSubstr("GET /preco/v1/nacional/03247?"));
}

// A contract's list over two pages, as the operator pages it.
void TwoPagesOfServices(FakeRestApi& api) {
  api.IssueToken = [&api] {
    return WithAccount(api.TokenAnswer(std::chrono::hours(24), -180), "PRODUCAO");
  };
  // Page 0 and page 1 each hold one service, and both say totalPages 2, so reading the whole list
  // takes two requests.
  api.contract_pages["0"] = {
      200, R"({"itens":[{"codigo":"03220","descricao":"SEDEX CONTRATO AG","coSegmento":"2"}],)"
           R"("page":{"size":1,"number":0,"totalElements":2,"totalPages":2}})"};
  api.contract_pages["1"] = {
      200, R"({"itens":[{"codigo":"03140","descricao":"SEDEX 12 CONTRATO AG","coSegmento":"2"}],)"
           R"("page":{"size":1,"number":1,"totalElements":2,"totalPages":2}})"};
}

TEST(RestServiceRecorded, EveryPageOfTheContractsServicesIsReadAndKeptForTheNextService) {
  FakeRestApi api;
  TwoPagesOfServices(api);
  const RestSettings settings = api.Settings();
  // The in-memory store is shared by both shared states below, so a list saved by the first
  // service is found by the second one.
  const auto kept = MakeMemoryAdditionalServicesStore();
  RestService service(settings, MakeRestSharedState(settings, kept));
  EXPECT_EQ(service.ContractServices().size(), 2u);
  const auto result = Price(service, "03140");
  EXPECT_THAT(result->Servicos[0]->obsFim, Not(HasSubstr("não consta")));
  // Four requests: two pages for ContractServices(), then two more during the price query.
  EXPECT_EQ(api.contract_services_requests, 4);  // the listing, then the query's
  EXPECT_THAT(api.contract_services_target, HasSubstr("/servicos?page=1&size=500"));
  // The list is kept under the base URL and the account derived from the settings. Its last entry
  // comes from page 1, which shows that both pages were joined.
  const auto list =
      kept->FindContractServices(settings.base_url, ContractServicesAccount(settings));
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->back().name, "SEDEX 12 CONTRATO AG");
  // Another run's service over the same store asks no more.
  RestService next(settings, MakeRestSharedState(settings, kept));
  // The second service warns about 04014 from the stored list without asking the API again.
  EXPECT_THAT(Price(next, "04014")->Servicos[0]->obsFim, HasSubstr("04014 não consta"));
  EXPECT_EQ(api.contract_services_requests, 4);
}

TEST(RestServiceRecorded, AListLongerThanTheBoundIsNoList) {
  FakeRestApi api;
  api.IssueToken = [&api] {
    return WithAccount(api.TokenAnswer(std::chrono::hours(24), -180), "PRODUCAO");
  };
  // Every page request gets this same reply, because contract_pages is empty. Reading stops after
  // kMaxContractServicesPages requests, and the partial list is dropped, so no product is warned
  // about.
  api.contract_services = {200, R"({"itens":[{"codigo":"03220","descricao":"SEDEX"}],)"
                                R"("page":{"totalPages":1000000}})"};
  RestService service(api.Settings());
  EXPECT_THAT(Price(service, "04014")->Servicos[0]->obsFim, Not(HasSubstr("não consta")));
  EXPECT_EQ(api.contract_services_requests, rest::kMaxContractServicesPages);
}

TEST(RestServiceRecorded, Gtw008RenewsTheTokenOnceWhateverTheStatusThenAdvises) {
  const std::string gtw = R"({"msgs":["GTW-008: Token não válido para este ambiente."]})";
  // GTW-008 leads to one token renewal whether it comes with 400, 403 or 401. In the first block
  // the repeat gets a computed answer and succeeds.
  for (const int status : {400, 403, 401}) {
    {
      FakeRestApi api;
      api.price_answers = {{status, gtw}};
      RestService service(api.Settings());
      const auto result = PriceOnly(service, "03220", 0, "N");
      EXPECT_EQ(result->Servicos[0]->Erro, "0") << status;
      EXPECT_EQ(api.token_requests, 2) << status;
    }
    FakeRestApi api;
    api.price_answers = {{status, gtw}};
    // With sticky, the repeat gets GTW-008 again. The error then advises choosing the environment,
    // after exactly two token requests and two price calls, with no deadline call since this is
    // CalcPreco.
    api.sticky = true;
    RestService service(api.Settings());
    const std::string message = MessageOf<ERestError>([&] { PriceOnly(service, "03220", 0, "N"); });
    EXPECT_THAT(message, HasSubstr("GTW-008")) << status;
    EXPECT_THAT(message, HasSubstr("choose the environment")) << status;
    EXPECT_EQ(api.token_requests, 2) << status;
    EXPECT_EQ(api.calls.size(), 2u) << status;
  }
}

TEST(RestServiceRecorded, ARefusedLoginIsOneMessage) {
  FakeRestApi api;
  api.token_answers = {{401, R"({"msgs":["Credenciais invalidas"]})"}};
  RestService service(api.Settings());
  try {
    Price(service);
    ADD_FAILURE() << "no ELoginRejected";
  } catch (const ELoginRejected& refused) {
    const std::string message = refused.what();
    // find and rfind agree only if "login" occurs at most once in the message.
    EXPECT_EQ(message.find("login"), message.rfind("login")) << message;
    // Reason() is the server's text followed by the status, and the full message ends with ": "
    // and that reason.
    EXPECT_EQ(refused.Reason(), "Credenciais invalidas (HTTP 401)");
    EXPECT_THAT(message, ::testing::EndsWith(": " + refused.Reason()));
  }
}

TEST(RestServiceRecorded, DeadlineRepliesGiveTheLastDayAndKeepRoutineNotesOut) {
  FakeRestApi api;
  // A single reply with its routine note, then batch items with neither flag.
  api.deadline_answers = {
      {200, R"({"coProduto":"03220","prazoEntrega":4,"dataMaxima":"2026-10-06T23:59:59",)"
            R"("entregaDomiciliar":"S","entregaSabado":"N","msgPrazo":"Prazo calculado"})"},
      {200, R"([{"coProduto":"03220","nuRequisicao":"1","prazoEntrega":4,)"
            R"("dataMaxima":"2026-10-06T23:59:59"},)"
            R"({"coProduto":"03298","nuRequisicao":"2","prazoEntrega":8,)"
            R"("dataMaxima":"2026-10-12T23:59:59"}])"}};
  RestService service(api.Settings());
  const auto one = service.Contract().CalcPrazo("03220", "12420010", "11420010");
  // The routine note "Prazo calculado" is left out of obsFim, and the date part of dataMaxima
  // becomes latest_delivery_date.
  EXPECT_EQ(one->Servicos[0]->obsFim, "");
  EXPECT_EQ(one->Servicos[0]->latest_delivery_date, "2026-10-06");
  EXPECT_EQ(one->Servicos[0]->EntregaDomiciliar, "S");
  const auto two = service.Contract().CalcPrazo("03220,03298", "12420010", "11420010");
  ASSERT_EQ(two->Servicos.size(), 2u);
  EXPECT_EQ(two->Servicos[1]->PrazoEntrega, "8");
  EXPECT_EQ(two->Servicos[1]->latest_delivery_date, "2026-10-12");
  // Batch items carry neither delivery flag, so both fields stay empty instead of taking a
  // default.
  EXPECT_EQ(two->Servicos[1]->EntregaDomiciliar, "");
  EXPECT_EQ(two->Servicos[1]->EntregaSabado, "");
}

TEST(RestServiceRecorded, TheContractsDrMayComeFromItsOwnObjectElseThePriceIsTheCounters) {
  FakeRestApi api;
  api.IssueToken = [&api] {
    FakeRestApi::Answer answer = api.TokenAnswer(std::chrono::hours(24), -180);
    json body = json::parse(answer.body);
    // The postage card names the contract but no DR. The DR 20 is found in the separate "contrato"
    // object, so the contract price is asked and no counter-price note is added.
    body["cartaoPostagem"] = {{"numero", "0067599079"}, {"contrato", "9912345678"}};
    body["contrato"] = {{"numero", "9912345678"}, {"dr", 20}};
    answer.body = body.dump();
    return answer;
  };
  RestService service(api.Settings());
  const auto priced = PriceOnly(service, "03220", 0, "N");
  ASSERT_EQ(api.calls.size(), 1u);
  EXPECT_THAT(api.calls[0], HasSubstr("&nuContrato=9912345678&nuDR=20"));
  EXPECT_THAT(priced->Servicos[0]->obsFim, Not(HasSubstr("balcão")));

  // No contract at all: the counter's price, and said so.
  FakeRestApi bare;
  RestService counter(bare.Settings());
  // The default token names no contract, so the batch goes out without one and every record
  // carries kCounterPriceNote.
  const auto result = PriceOnly(counter, "03220,03298", 0, "N");
  for (const auto& record : result->Servicos)
    EXPECT_THAT(record->obsFim, HasSubstr(std::string(rest::kCounterPriceNote)));
  EXPECT_THAT(bare.calls[0], Not(HasSubstr("nuContrato")));
}

}  // namespace
}  // namespace consulta
