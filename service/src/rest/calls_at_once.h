// Several REST calls of one query in flight at the same time, each on a kept connection
// of its own: the first on the caller's thread, the others on threads of their own.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "http/http_client.h"

namespace consulta::rest {

// Kept connections for calls made at once; the first is the caller's own.
class ConnectionPool {
 public:
  ConnectionPool(HttpClient& own, TransportSettings settings)
      : own_(own), settings_(std::move(settings)) {}

  // The client of the call at `index` (0: the caller's own), made when first needed and
  // kept, with its connection, for the next query.
  HttpClient& At(std::size_t index) {
    if (index == 0) return own_;
    while (others_.size() < index) others_.push_back(std::make_unique<HttpClient>(settings_));
    return *others_[index - 1];
  }

 private:
  HttpClient& own_;
  TransportSettings settings_;
  std::vector<std::unique_ptr<HttpClient>> others_;
};

// Runs `calls[i]` with the pool's client i, all at the same time, and gives their results
// in the order of the calls. When calls fail, the exception of the first failed one in
// that order is raised once every call has ended: the outcome the calls made one after
// another would have had, as no call's result feeds another's.
template <typename Result>
std::vector<Result> RunAtOnce(ConnectionPool& pool,
                              const std::vector<std::function<Result(HttpClient&)>>& calls) {
  std::vector<std::future<Result>> others;
  for (std::size_t i = 1; i < calls.size(); ++i) {
    // Every client of the query keeps to the deadline of the caller's call.
    HttpClient& client = pool.At(i);
    client.ShareCallOf(pool.At(0));
    others.push_back(std::async(std::launch::async, [&call = calls[i], &client] {
      const CallEnd end(client);
      return call(client);
    }));
  }
  std::vector<Result> results;
  std::exception_ptr failure;
  if (!calls.empty()) {
    try {
      results.push_back(calls[0](pool.At(0)));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  for (auto& other : others) {
    try {
      Result result = other.get();
      if (!failure) results.push_back(std::move(result));
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return results;
}

}  // namespace consulta::rest
