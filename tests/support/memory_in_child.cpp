/*
 * Measures memory and isolates work in a forked child: PeakMemoryAddedKiB reads /proc/self/status
 * around an action, and RunInChildProcess sends the child's text back through a pipe.
 */
#include "memory_in_child.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "sanitizer_reports.h"

namespace consulta::testing {

long ProcessStatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return -1;
}

long PeakMemoryAddedKiB(const std::function<void()>& action) {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to VmRSS
  const long before = ProcessStatusKiB("VmRSS:");
  action();
  const long peak = ProcessStatusKiB("VmHWM:");
  return before < 0 || peak < 0 ? -1 : peak - before;
}

std::string RunInChildProcess(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The child leaves by _exit, so the atexit handlers and static destructors copied from the
    // parent never run in it.
    const std::string report = work();
    (void)!::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[256];
  // Reads until end of file, which comes when the child exits or crashes because the parent has
  // closed its own write end. A failed fork also ends here, with an empty report.
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) {
    ::waitpid(pid, &status, 0);
    ExpectNoSanitizerReport(pid, "the test's child process");
  }
  return report;
}

}  // namespace consulta::testing
