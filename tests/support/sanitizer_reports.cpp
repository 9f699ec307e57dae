/*
 * Finds the file ThreadSanitizer wrote for a process and fails the running test when that file
 * holds anything. Only TSAN_OPTIONS is read.
 */
#include "sanitizer_reports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace consulta::testing {
namespace {

// The log_path of the sanitizer options in `variable` ("a=1:log_path=/x/report:b=2").
std::string LogPathIn(const char* variable) {
  const char* options = std::getenv(variable);
  if (options == nullptr) return {};
  const std::string_view text = options;
  constexpr std::string_view kKey = "log_path=";
  // Splits on ':' and returns the value of the first log_path= option; for
  // "a=1:log_path=/x/report:b=2" that is "/x/report".
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(':', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view option = text.substr(at, end - at);
    if (option.substr(0, kKey.size()) == kKey) return std::string(option.substr(kKey.size()));
    at = end + 1;
  }
  return {};
}

}  // namespace

std::string SanitizerReportOf(pid_t pid) {
  const std::string log_path = LogPathIn("TSAN_OPTIONS");
  // Without a log_path, or with one naming stdout or stderr, reports are not in a file, so none is
  // found.
  if (log_path.empty() || log_path == "stderr" || log_path == "stdout") return {};
  // The file is the log_path with a dot and the process id: "/x/report.1234" for process 1234.
  std::ifstream file(log_path + "." + std::to_string(pid));
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void ExpectNoSanitizerReport(pid_t pid, std::string_view program) {
  const std::string report = SanitizerReportOf(pid);
  EXPECT_TRUE(report.empty()) << program << " (process " << pid << ") reported:\n" << report;
}

}  // namespace consulta::testing
