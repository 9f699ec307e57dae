// One deadline for a whole call of the proxy: the description and its imports, every
// exchange and every authentication round share it, so that a slow server cannot hold
// a call for longer however many requests it makes the call send. Time spent waiting
// for the user (at a credentials prompt) does not count (private header of the
// library).
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace consulta::http {

class CallDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts a call that may take `limit` in all; End() ends it. Without a call under
  // way nothing is bounded here.
  void Begin(std::chrono::milliseconds limit);
  void End();

  // The time a transfer may take when it starts now: `transfer_limit`, or what is left
  // of the call when that is less. Throws ESOAPHTTPException with Message() and the
  // place ("<message> - URL:... - SOAPAction:...") when nothing is left.
  std::chrono::milliseconds TransferLimit(std::chrono::milliseconds transfer_limit,
                                          const std::string& place) const;

  // "Call took longer than 120 s in all".
  std::string Message() const;

  // Whether a call is under way and its time is up (within a few milliseconds: the
  // transfer it bounded measured the same limit on its own).
  bool Reached() const;

  // Moves the deadline later by the time spent waiting for the user.
  void Exclude(Clock::duration waited);

 private:
  std::optional<Clock::time_point> deadline_;
  std::chrono::milliseconds limit_{0};
};

}  // namespace consulta::http
