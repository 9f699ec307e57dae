// A call cancelled from another thread: the transfer under way ends soon after, however
// silent the server, with a silent abort; once cancelled no transfer starts at all.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "consulta/errors.h"
#include "http/http_client.h"
#include "raw_http_server.h"

namespace consulta {
namespace {

using testing::RawHttpServer;
using testing::RawRequest;

// The three ways a request leaves the client: the generic request (REST), the POST of
// the SOAP exchange and the fetch of a description.
struct RequestKind {
  const char* name;
  std::function<void(HttpClient&, const std::string& url)> send;
};

const RequestKind kKinds[] = {
    {"Send",
     [](HttpClient& client, const std::string& url) {
       HttpRequest request;
       request.url = url;
       client.Send(request);
     }},
    {"Post",
     [](HttpClient& client, const std::string& url) {
       HttpPost post;
       post.url = post.request_url = url;
       post.header_lines = {"Content-Type: text/xml"};
       post.body = "<x/>";
       client.Post(post);
     }},
    {"Get", [](HttpClient& client, const std::string& url) { client.Get(url, " - " + url); }},
};

TransportSettings CancellableSettings(std::shared_ptr<CallCancellation> cancellation) {
  TransportSettings settings;
  settings.cancellation = std::move(cancellation);
  return settings;
}

TEST(HttpCancel, ATransferWaitingForASilentServerEndsSoonAfterTheCancel) {
  for (const RequestKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    RawHttpServer server([](const RawRequest&) { return std::nullopt; });  // never answers
    auto cancellation = std::make_shared<CallCancellation>();
    HttpClient client(CancellableSettings(cancellation));
    std::chrono::steady_clock::time_point cancelled_at;
    std::thread canceller([&] {
      // Once the request has arrived, the client is waiting for the reply.
      while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      cancelled_at = std::chrono::steady_clock::now();
      cancellation->Cancel();
    });
    EXPECT_THROW(kind.send(client, server.url("/slow")), EAbort);
    const auto ended_at = std::chrono::steady_clock::now();
    canceller.join();
    // Not the stall time-out (a minute) nor the exchange's: the cancel ended it.
    EXPECT_LT(ended_at - cancelled_at, std::chrono::seconds(10));
  }
}

TEST(HttpCancel, NoTransferStartsOnceCancelledAndAnotherClientIsNotConcerned) {
  for (const RequestKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    RawHttpServer server(
        [](const RawRequest&) { return testing::RawResponse(200, "OK", "text/plain", "fine"); });
    auto cancellation = std::make_shared<CallCancellation>();
    HttpClient cancelled(CancellableSettings(cancellation));
    HttpClient other(CancellableSettings(std::make_shared<CallCancellation>()));
    cancellation->Cancel();
    EXPECT_THROW(kind.send(cancelled, server.url("/x")), EAbort);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_NO_THROW(kind.send(other, server.url("/x")));
    EXPECT_EQ(server.connections(), 1);
  }
}

}  // namespace
}  // namespace consulta
