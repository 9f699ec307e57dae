// Output that could not be written (a full disk, a closed pipe) is a failure of the
// run, never lost in silence.
#pragma once

#include <ostream>
#include <stdexcept>

#include "exit_status.h"

namespace consulta::cli {

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Flushes `out`; throws OutputError naming the system's error when this or an earlier
// write to it failed.
void FlushOrThrow(std::ostream& out);

// The exit status of a run that came to `outcome`, once `out` is written out; output that
// could not be written is a failure, named on standard error after `program`.
int ExitAfterFlushing(std::ostream& out, const char* program, RunOutcome outcome = {});

}  // namespace consulta::cli
