// Runs a built program as a child process for the tests: with a given standard input,
// its standard output and error captured, and a deadline after which it is killed.
// A background child (a server) runs until the object goes away. A sanitizer report of
// the child fails the test that ran it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace consulta::testing {

struct ProgramResult {
  int exit_status = -1;  // the exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
  bool timed_out = false;
};

// Runs `program` with `arguments`, feeding `input` to its standard input (a pipe, so
// never a terminal), and waits for it. Extra environment entries ("NAME=value") are
// added to the test's own, replacing an entry of the same name.
// `watch`, when given, is called with the child's id and its standard output so far each
// time more of it comes (to signal the child half-way, say).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = {},
                         const std::vector<std::string>& extra_environment = {},
                         std::chrono::seconds deadline = std::chrono::seconds(60),
                         const std::function<void(pid_t, const std::string&)>& watch = {});

class BackgroundProgram {
 public:
  BackgroundProgram(const std::string& program, const std::vector<std::string>& arguments);
  ~BackgroundProgram();  // SIGTERM, then waits
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // The first line of its standard output (without the line end), waiting for it up
  // to the deadline; empty when none came.
  std::string FirstLine(std::chrono::seconds deadline = std::chrono::seconds(20));

 private:
  std::string program_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
};

}  // namespace consulta::testing
