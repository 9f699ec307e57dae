// The settings of the HTTP transport: agent, time-outs and the bound on a reply's size.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace consulta {

// Connect time-out and the time a transfer may go without progress before it fails.
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{30'000};
inline constexpr std::chrono::milliseconds kDefaultStallTimeout{60'000};
// Longest time one exchange or fetch may take in all, however steadily the server sends.
inline constexpr std::chrono::milliseconds kDefaultExchangeTimeout{120'000};
// Longest time one call of the proxy may take in all: the description and its imports,
// the exchange and its authentication rounds (not the time the user takes at a
// credentials prompt). A description with many imports would otherwise hold a call for
// as many exchange time-outs.
inline constexpr std::chrono::milliseconds kDefaultCallTimeout{120'000};
// Largest reply body held in memory: real replies are under 100 KB, and the parse of
// what this bound lets in stays within a few hundred MB whatever its shape.
inline constexpr std::size_t kDefaultMaxReplyBytes = 16u * 1024u * 1024u;
// Largest single write of a request body.
inline constexpr std::size_t kMaxSingleWrite = 32768;

// A request to stop the calls of the clients made with it, set from any thread: a
// transfer under way ends soon after (within about a second, however slow the server) and
// none starts any more; the call fails with EAbort.
class CallCancellation {
 public:
  void Cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
  bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

struct TransportSettings {
  std::string Agent = "ConsultaPrazo SOAP 1.2";
  std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
  std::chrono::milliseconds stall_timeout = kDefaultStallTimeout;
  std::chrono::milliseconds exchange_timeout = kDefaultExchangeTimeout;
  std::chrono::milliseconds call_timeout = kDefaultCallTimeout;
  std::size_t max_reply_bytes = kDefaultMaxReplyBytes;
  std::shared_ptr<const CallCancellation> cancellation;  // null: never cancelled
};

}  // namespace consulta
