// The token client under concurrent callers: one token request at a time, and one
// renewal for all the callers whose token was refused.
#include "rest/token_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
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

TEST(RestTokenClient, ConcurrentCallersShareOneTokenRequestAndOneRenewal) {
  CountingTokenServer server;
  const RestSettings settings;
  TokenClient client(settings);
  const TokenClient::Send send = [&server](const HttpRequest& request) { return server(request); };

  const auto all = [](const std::function<void()>& action) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back(action);
    for (auto& thread : threads) thread.join();
  };
  all([&] { EXPECT_EQ(client.Current(send), "t1"); });
  EXPECT_EQ(server.requests_, 1);
  EXPECT_EQ(client.Requests(), 1);

  // Every caller was refused with t1: one renewal, and all get t2.
  all([&] { EXPECT_EQ(client.Renew("t1", send), "t2"); });
  EXPECT_EQ(server.requests_, 2);
  EXPECT_EQ(server.max_in_flight_, 1);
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
