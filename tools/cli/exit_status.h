// The exit status of consulta-prazo-cli: one rule for a single query and a batch alike.
//   0  every query was answered without a service error (the warnings 010 and 011, and
//      answers from the quote store, count as answered);
//   1  a query failed with no stored answer to stand in, a refused login stopped the
//      batch, or the output could not be written;
//   2  a bad option, postal code or CSV input;
//   3  every query was answered, but at least one record carries a service error, or a
//      query got no record at all.
// When several apply, 2 comes before 1 and 1 before 3.
#pragma once

#include "consulta/contract.h"

namespace consulta::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadOption = 2;
inline constexpr int kExitServiceError = 3;

// What a run came to.
struct RunOutcome {
  bool bad_input = false;      // an option, a postal code or the CSV input was refused
  bool failed = false;         // a query failed, a login was refused, the output was lost
  bool service_error = false;  // an answer holds a service error, or no record
};

// The one place that turns what a run came to into its exit status.
int ExitStatus(const RunOutcome& outcome);

// The answer holds no record (none at all, or only null ones) or a record in error.
bool HasServiceError(const cResultado* result);

}  // namespace consulta::cli
