/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP that records the first signal in a flag,
 * which the batch reads through Received. The previous actions are saved when the object is built
 * and put back by its destructor.
 */
#include "batch_stop.h"

#include <signal.h>

namespace consulta::cli {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

volatile sig_atomic_t g_received = 0;
struct sigaction g_previous[kStopSignalCount];

extern "C" void AskToStop(int signal_number) {
  if (g_received != 0) {
    // Asked twice: end now, as the signal would have.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  g_received = signal_number;
}

}  // namespace

BatchStopSignals::BatchStopSignals() {
  g_received = 0;
  struct sigaction action {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls that the signal interrupts instead of letting them fail with
  // EINTR.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &action, &g_previous[i]);
}

BatchStopSignals::~BatchStopSignals() {
  for (int i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &g_previous[i], nullptr);
}

int BatchStopSignals::Received() { return g_received; }

// SIGINT (2) gives 130 and SIGTERM (15) gives 143.
int SignalExitStatus(int signal_number) { return 128 + signal_number; }

}  // namespace consulta::cli
