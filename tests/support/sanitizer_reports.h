// What ThreadSanitizer wrote about a child process of a test. Under the tsan preset the
// reports go to files named by TSAN_OPTIONS' log_path and the process id; a child program
// (the simulator, the command line) that reports a race must fail the test that started
// it, whatever its exit status says (POSIX).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace consulta::testing {

// The report file's text for the process `pid`; empty when there is none (or reports
// are not written to files).
std::string SanitizerReportOf(pid_t pid);

// Fails the running test when `program`, run as `pid`, left a report.
void ExpectNoSanitizerReport(pid_t pid, std::string_view program);

}  // namespace consulta::testing
