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
  TokenClient client(settings, [&server](const HttpRequest& request) { return server(request); });

  const auto all = [](const std::function<void()>& action) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back(action);
    for (auto& thread : threads) thread.join();
  };
  all([&] { EXPECT_EQ(client.Current(), "t1"); });
  EXPECT_EQ(server.requests_, 1);
  EXPECT_EQ(client.Requests(), 1);

  // Every caller was refused with t1: one renewal, and all get t2.
  all([&] { EXPECT_EQ(client.Renew("t1"), "t2"); });
  EXPECT_EQ(server.requests_, 2);
  EXPECT_EQ(server.max_in_flight_, 1);
}

}  // namespace
}  // namespace consulta::rest
