#include "output_check.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace consulta::cli {

void FlushOrThrow(std::ostream& out) {
  errno = 0;
  out.flush();
  if (out) return;
  // The failed write() set errno; it is 0 when the failure came from an earlier write
  // whose error is no longer known.
  const int error = errno;
  throw OutputError(std::string("cannot write the output: ") +
                    (error != 0 ? std::strerror(error) : "write error"));
}

int ExitAfterFlushing(std::ostream& out, const char* program, RunOutcome outcome) {
  try {
    FlushOrThrow(out);
  } catch (const OutputError& error) {
    std::cerr << program << ": " << error.what() << '\n';
    outcome.failed = true;
  }
  return ExitStatus(outcome);
}

}  // namespace consulta::cli
