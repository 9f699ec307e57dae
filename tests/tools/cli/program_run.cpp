/*
 * Starts built programs as child processes through fork and execve, joined to the test by
 * close-on-exec pipes. RunProgram polls its child's standard output and error while feeding its
 * input without blocking, until both outputs close or the deadline passes; it then reaps the child
 * and checks for a sanitizer report. BackgroundProgram pipes only standard output, reads its first
 * line a byte at a time, and on destruction sends SIGTERM, waits and checks the same way.
 */
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "sanitizer_reports.h"

extern char** environ;

namespace consulta::testing {
namespace {

// Both ends are close-on-exec, so the child keeps only the copies that dup2 puts on 0, 1 and 2,
// and the parent sees end of file once the child exits.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

// The pointers point into `texts`, with the null entry execve expects last; `texts` must stay
// unchanged while they are used.
std::vector<char*> PointersOf(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Everything the child needs is prepared before fork: after it only dup2, close and
// execve run, which are safe in a child of a threaded process.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& extra_environment, int in_fd, int out_fd, int err_fd) {
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  // An extra entry replaces the test's own entry of the same name.
  auto overridden = [&](std::string_view entry) {
    // The name keeps its '=', so an extra "PATH=..." replaces "PATH" but not "PATHS".
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& extra : extra_environment)
      if (extra.compare(0, name.size(), name) == 0) return true;
    return false;
  };
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!overridden(*entry)) env_texts.emplace_back(*entry);
  env_texts.insert(env_texts.end(), extra_environment.begin(), extra_environment.end());
  std::vector<char*> argv = PointersOf(argv_texts);
  std::vector<char*> envp = PointersOf(env_texts);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (in_fd >= 0) dup2(in_fd, 0);
    dup2(out_fd, 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails; 127 is then the child's exit status, and _exit skips the
    // parent's exit handlers and stdio buffers.
    _exit(127);
  }
  return pid;
}

// A child ended by a signal, as after SIGKILL at the deadline, gives -1.
int StatusOf(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input,
                         const std::vector<std::string>& extra_environment,
                         std::chrono::seconds deadline,
                         const std::function<void(pid_t, const std::string&)>& watch) {
  Pipe in, out, err;
  pid_t pid = Spawn(program, arguments, extra_environment, in.read, out.write, err.write);
  // Without closing the parent's copies of the child's ends, reading out and err would never see
  // end of file.
  close(in.read);
  close(out.write);
  close(err.write);
  // A write takes only what the pipe has room for, so a large input cannot stall the loop while
  // the child waits for its output to be read.
  fcntl(in.write, F_SETFL, O_NONBLOCK);
  // Writing to a child that has exited then fails with EPIPE instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);

  ProgramResult result;
  std::size_t written = 0;
  int in_fd = in.write;
  // With no input the child reads end of file at once.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int open_outputs = 2;
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (open_outputs > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // The input entry is last, so passing 2 leaves it out once it is closed.
    if (poll(fds, in_fd >= 0 ? 3 : 2, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR are read too, so that end of file comes back as n == 0 and closes the
      // stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        if (i == 0 && watch) watch(pid, result.out);
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        (i == 0 ? out.read : err.read) = -1;
        --open_outputs;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A hard failure such as EPIPE drops the rest of the input, as if written.
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
      if (written >= input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  // Closes what a deadline or a failed poll left open.
  for (int fd : {out.read, err.read, in_fd})
    if (fd >= 0) close(fd);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  result.exit_status = StatusOf(wait_status);
  ExpectNoSanitizerReport(pid, program);
  return result;
}

BackgroundProgram::BackgroundProgram(const std::string& program,
                                     const std::vector<std::string>& arguments)
    : program_(program) {
  Pipe out;
  // The child keeps the test's own standard input and error.
  pid_ = Spawn(program, arguments, {}, -1, out.write, -1);
  close(out.write);
  out_fd_ = out.read;
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int wait_status = 0;
    waitpid(pid_, &wait_status, 0);
    ExpectNoSanitizerReport(pid_, program_);
  }
  if (out_fd_ >= 0) close(out_fd_);
}

std::string BackgroundProgram::FirstLine(std::chrono::seconds deadline) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd fd{out_fd_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again; the deadline check above ends the wait.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    // One byte at a time, so nothing past the newline is taken from the pipe.
    ssize_t n = read(out_fd_, &c, 1);
    // End of file or an error before a newline discards the partial line.
    if (n <= 0) return {};
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace consulta::testing
