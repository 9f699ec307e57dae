// The token client under concurrent callers: one token request at a time, one renewal
// for all the callers whose token was refused, one refusal for all of them, and the
// token kept with no lock held.
#include "rest/token_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "consulta/errors.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace consulta::rest {
namespace {

class CountingTokenServer {
 public:
  HttpResponse operator()(const HttpRequest&) {
    const int now = ++in_flight_;
    int seen = max_in_flight_.load();
    while (now > seen && !max_in_flight_.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int number = ++requests_;
    --in_flight_;
    HttpResponse response;
    response.status = 201;
    response.body = nlohmann::json{
        {"token", "t" + std::to_string(number)},
        {"expiraEm", "2999-01-01T00:00:00"},
        {"zoneOffset",
         "-03:00"}}.dump();
    return response;
  }

  std::atomic<int> in_flight_{0};
  std::atomic<int> max_in_flight_{0};
  std::atomic<int> requests_{0};
};

// Runs `action` on 8 threads at once.
void OnEightThreads(const std::function<void()>& action) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back(action);
  for (auto& thread : threads) thread.join();
}

TEST(RestTokenClient, ConcurrentCallersShareOneTokenRequestAndOneRenewal) {
  CountingTokenServer server;
  const RestSettings settings;
  TokenClient client(settings);
  const TokenClient::Send send = [&server](const HttpRequest& request) { return server(request); };

  OnEightThreads([&] { EXPECT_EQ(client.Current(send), "t1"); });
  EXPECT_EQ(server.requests_, 1);
  EXPECT_EQ(client.Requests(), 1);

  // Every caller was refused with t1: one renewal, and all get t2.
  OnEightThreads([&] { EXPECT_EQ(client.Renew("t1", send), "t2"); });
  EXPECT_EQ(server.requests_, 2);
  EXPECT_EQ(server.max_in_flight_, 1);
}

// A token server whose tokens expire at a given time, and a keeping held in a string (as
// the credential store would hold it between runs).
struct KeptTokenRun {
  std::string expires = "2999-01-01T00:00:00";
  int requests = 0;
  std::optional<std::string> kept;
  int removals = 0;

  RestSettings Settings() {
    RestSettings settings;
    settings.token_keeping.read = [this] { return kept; };
    settings.token_keeping.write = [this](const std::string& text) { kept = text; };
    settings.token_keeping.remove = [this] {
      kept.reset();
      ++removals;
    };
    return settings;
  }
  TokenClient::Send Server() {
    return [this](const HttpRequest&) {
      HttpResponse response;
      response.status = 201;
      response.body = nlohmann::json{{"token", "t" + std::to_string(++requests)},
                                     {"expiraEm", expires},
                                     {"zoneOffset", "+00:00"},
                                     {"cnpj", "12345678000190"},
                                     {"cartaoPostagem", {{"numero", "0067"}, {"contrato", "99"}}}}
                          .dump();
      return response;
    };
  }
};

TEST(RestTokenClient, AKeptTokenIsReusedByTheNextRunWithItsAccount) {
  KeptTokenRun run;
  const RestSettings settings = run.Settings();
  {
    TokenClient first(settings);
    EXPECT_EQ(first.Current(run.Server()), "t1");
  }
  ASSERT_TRUE(run.kept.has_value());
  TokenClient second(settings);
  EXPECT_EQ(second.Current(run.Server()), "t1");
  EXPECT_EQ(second.CurrentReply(run.Server()).contract, "99");
  EXPECT_EQ(second.CurrentReply(run.Server()).cnpj, "12345678000190");
  EXPECT_EQ(run.requests, 1);
  EXPECT_EQ(second.Requests(), 0);
}

// The time `from_now` from now as an expiry text at UTC ("2026-03-05T14:07:09").
std::string UtcFromNow(std::chrono::minutes from_now) {
  const std::time_t at =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + from_now);
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return std::string(text);
}

TEST(RestTokenClient, AKeptTokenNearItsExpiryOrUnreadableIsRenewedAndReplaced) {
  const struct {
    std::optional<std::string> kept_expiry;  // nullopt: the kept text is not a token
    int requests;                            // by the second run
  } cases[] = {
      {UtcFromNow(std::chrono::minutes(20)), 2},  // within the renewal margin
      {UtcFromNow(std::chrono::minutes(-5)), 2},  // expired
      {UtcFromNow(std::chrono::hours(5)), 1},     // still good
      {std::nullopt, 2},
  };
  for (const auto& c : cases) {
    KeptTokenRun run;
    run.expires = c.kept_expiry.value_or("2999-01-01T00:00:00");
    const RestSettings settings = run.Settings();
    TokenClient(settings).Current(run.Server());
    if (!c.kept_expiry) run.kept = "{\"token\": 7}";
    run.expires = "2999-01-01T00:00:00";
    TokenClient second(settings);
    EXPECT_EQ(second.Current(run.Server()), "t" + std::to_string(c.requests)) << run.expires;
    EXPECT_EQ(run.requests, c.requests);
    ASSERT_TRUE(run.kept.has_value());
    EXPECT_NE(run.kept->find("\"t" + std::to_string(c.requests) + "\""), std::string::npos);
  }
}

TEST(RestTokenClient, ARefusedTokenIsDroppedFromTheKeepingAndTheNewOneKept) {
  KeptTokenRun run;
  const RestSettings settings = run.Settings();
  TokenClient(settings).Current(run.Server());
  TokenClient second(settings);
  EXPECT_EQ(second.Current(run.Server()), "t1");
  // The server refused t1 (revoked): it leaves the keeping before a new one is asked for.
  EXPECT_EQ(second.Renew("t1", run.Server()), "t2");
  EXPECT_EQ(run.removals, 1);
  ASSERT_TRUE(run.kept.has_value());
  EXPECT_EQ(run.kept->find("\"t1\""), std::string::npos);
  EXPECT_NE(run.kept->find("\"t2\""), std::string::npos);
}

TEST(RestTokenClient, ATokenExpiredOnArrivalServesEveryCallerAndIsNotAskedForAgainAtOnce) {
  KeptTokenRun run;
  run.expires = "2000-01-01T00:00:00";  // this machine's clock is past it
  const RestSettings settings = run.Settings();
  TokenClient client(settings);
  OnEightThreads([&] {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(client.Current(run.Server()), "t1");
  });
  EXPECT_EQ(run.requests, 1);
  // A refusal of that token still gets a new one.
  EXPECT_EQ(client.Renew("t1", run.Server()), "t2");
  EXPECT_EQ(run.requests, 2);
}

// The token API hands out the token held again until 30 minutes before its expiry: once
// it has, that token is kept until 5 minutes before it; another one inside the margin is
// asked for again every 30 s.
TEST(RestTokenClient, ATokenHandedOutAgainIsKeptUntilFiveMinutesBeforeItsExpiry) {
  const struct {
    std::chrono::minutes ahead;
    int requests;  // after four calls 31 s apart
  } cases[] = {{std::chrono::minutes(20), 2}, {std::chrono::minutes(4), 4}};
  for (const auto& c : cases) {
    KeptTokenRun run;
    run.expires = UtcFromNow(c.ahead);
    const RestSettings settings = run.Settings();
    std::chrono::steady_clock::time_point now{};
    TokenClient client(settings, [&now] { return now; });
    const TokenClient::Send same_token = [&run](const HttpRequest& request) {
      HttpResponse response = run.Server()(request);
      nlohmann::json body = nlohmann::json::parse(response.body);
      body["token"] = "t1";
      response.body = body.dump();
      return response;
    };
    for (int i = 0; i < 4; ++i, now += std::chrono::seconds(31))
      EXPECT_EQ(client.Current(same_token), "t1");
    EXPECT_EQ(run.requests, c.requests) << c.ahead.count();
  }
}

// A token endpoint that refuses every request with `status`.
struct RefusingTokenServer {
  long status;
  std::atomic<int> requests{0};

  HttpResponse operator()(const HttpRequest&) {
    ++requests;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    HttpResponse response;
    response.status = status;
    response.headers = {{"Retry-After", "0"}};
    response.body = R"({"msgs":["recusado"]})";
    return response;
  }
};

TEST(RestTokenClient, ARefusedTokenRequestIsTheAnswerOfEveryCallerForAWhile) {
  const struct {
    long status;
    int requests;  // a 429 is asked once more after its wait
    bool rate_limited;
  } cases[] = {{401, 1, false}, {403, 1, false}, {429, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    RefusingTokenServer server{c.status};
    const RestSettings settings;
    TokenClient client(settings);
    const TokenClient::Send send = [&server](const HttpRequest& request) {
      return server(request);
    };
    std::atomic<int> refused{0};
    OnEightThreads([&] {
      for (const bool renew : {false, true}) {
        try {
          if (renew)
            client.Renew("t0", send);
          else
            client.Current(send);
        } catch (const ETokenRequestsRefused& error) {
          EXPECT_TRUE(c.rate_limited);
          EXPECT_EQ(error.Status(), 429);
          ++refused;
        } catch (const ERestError& error) {
          EXPECT_FALSE(c.rate_limited);
          EXPECT_EQ(error.Status(), c.status);
          EXPECT_EQ(dynamic_cast<const ELoginRejected*>(&error) != nullptr, c.status == 401);
          ++refused;
        }
      }
    });
    EXPECT_EQ(refused, 16);
    EXPECT_EQ(server.requests, c.requests);
    EXPECT_EQ(client.Requests(), c.requests);
  }
}

TEST(RestTokenClient, AFailedRequestThatIsNoRefusalIsAskedAgainByTheNextCaller) {
  RefusingTokenServer server{500};
  const RestSettings settings;
  TokenClient client(settings);
  const TokenClient::Send send = [&server](const HttpRequest& request) { return server(request); };
  for (int i = 0; i < 2; ++i) EXPECT_THROW(client.Current(send), ERestError);
  EXPECT_EQ(server.requests, 2);
}

// The token is kept with no lock of the client held: another thread reads the client
// while the keeping runs.
TEST(RestTokenClient, TheTokenIsKeptWithoutTheClientsLock) {
  KeptTokenRun run;
  RestSettings settings = run.Settings();
  TokenClient* client = nullptr;
  std::vector<bool> read_meanwhile;
  settings.token_keeping.write = [&](const std::string& text) {
    auto held = std::async(std::launch::async, [&] { return client->Held().token; });
    read_meanwhile.push_back(held.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    run.kept = text;
  };
  settings.token_keeping.remove = [&] {
    auto held = std::async(std::launch::async, [&] { return client->Held().token; });
    read_meanwhile.push_back(held.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
  };
  TokenClient tokens(settings);
  client = &tokens;
  EXPECT_EQ(tokens.Current(run.Server()), "t1");
  EXPECT_EQ(tokens.Renew("t1", run.Server()), "t2");
  EXPECT_EQ(read_meanwhile, std::vector<bool>({true, true, true}));
}

TEST(EnvironmentAdvice, NamesTheEnvironmentToChooseAndTheHomologationUser) {
  const auto at = [](std::string_view base) {
    RestSettings settings;
    settings.base_url = std::string(base);
    return settings;
  };
  const std::string production(kRestProductionUrl), homologation(kRestHomologationUrl);
  const struct {
    std::string base;
    const char* token_environment;
    const char* words;
    bool login_refused;
    const char* advice;  // a part of it, or "" for none
  } cases[] = {
      {production, "HOMOLOGACAO", "", false, "choose homologation"},
      {homologation, "PRODUCAO", "", false, "choose production"},
      {production, "", "GTW-008: Token não válido para este ambiente.", false,
       "choose homologation"},
      {homologation, "", "", true, "the user is the company's CNPJ"},
      {production, "PRODUCAO", "", true, ""},
      {"http://127.0.0.1:8531/", "SIMULADOR", "", true, ""},
  };
  for (const auto& c : cases) {
    const std::string advice =
        EnvironmentAdvice(at(c.base), c.token_environment, c.words, c.login_refused);
    if (std::string_view(c.advice).empty())
      EXPECT_EQ(advice, "") << c.base;
    else
      EXPECT_NE(advice.find(c.advice), std::string::npos) << c.base << ": " << advice;
  }
  EXPECT_EQ(RestUserAgent().rfind("consulta-prazo-rest/", 0), 0u);
}

}  // namespace
}  // namespace consulta::rest
