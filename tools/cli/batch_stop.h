// Ctrl+C, `kill` and a closed terminal during a batch: the batch starts no new row, the
// rows under way are written when they end, the quote store commits every answer written,
// and the program exits with the usual status for the signal (130, 143, 129). A second
// signal ends the program at once.
#pragma once

namespace consulta::cli {

// Catches SIGINT, SIGTERM and SIGHUP for its lifetime.
class BatchStopSignals {
 public:
  BatchStopSignals();
  ~BatchStopSignals();
  BatchStopSignals(const BatchStopSignals&) = delete;
  BatchStopSignals& operator=(const BatchStopSignals&) = delete;

  // The signal that asked the batch to stop, or 0.
  static int Received();
};

// The exit status of a program ended by `signal_number`: 128 + the number.
int SignalExitStatus(int signal_number);

}  // namespace consulta::cli
