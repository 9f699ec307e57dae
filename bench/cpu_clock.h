// The process's CPU time (user and system, all threads) and the wall time since a start,
// for the per-call figures of the benchmark drivers. CPU time is what a call costs the
// client; on a shared machine it moves far less than the wall time does.
#pragma once

#include <chrono>
#include <ctime>

namespace consulta::bench {

class CpuClock {
 public:
  struct Reading {
    double cpu_seconds;
    double wall_seconds;
  };

  CpuClock() : cpu_start_(CpuNow()), wall_start_(std::chrono::steady_clock::now()) {}

  Reading Elapsed() const {
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start_;
    return {CpuNow() - cpu_start_, wall.count()};
  }

 private:
  static double CpuNow() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }

  double cpu_start_;
  std::chrono::steady_clock::time_point wall_start_;
};

}  // namespace consulta::bench
