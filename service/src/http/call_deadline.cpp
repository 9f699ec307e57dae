#include "http/call_deadline.h"

#include <algorithm>

#include "consulta/errors.h"

namespace consulta::http {

void CallDeadline::Begin(std::chrono::milliseconds limit) {
  limit_ = limit;
  deadline_ = Clock::now() + limit;
}

void CallDeadline::End() { deadline_.reset(); }

std::chrono::milliseconds CallDeadline::TransferLimit(std::chrono::milliseconds transfer_limit,
                                                      const std::string& place) const {
  if (!deadline_) return transfer_limit;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
  if (left.count() <= 0) throw ESOAPHTTPException(Message() + place);
  return std::min(transfer_limit, left);
}

std::string CallDeadline::Message() const {
  const auto ms = limit_.count();
  return "Call took longer than " +
         (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") +
         " in all";
}

bool CallDeadline::Reached() const {
  constexpr std::chrono::milliseconds kSlack{20};
  return deadline_ && Clock::now() + kSlack >= *deadline_;
}

void CallDeadline::Exclude(Clock::duration waited) {
  if (deadline_) *deadline_ += waited;
}

}  // namespace consulta::http
