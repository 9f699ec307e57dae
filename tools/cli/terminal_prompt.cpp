/*
 * Asks for HTTP credentials on a terminal, with the password typed while echo is off. Ask refuses
 * at once when input is not a terminal; otherwise it asks directly or, when the prompt belongs to
 * a PromptGroup, under the group's mutex so that one answer can be handed to the others.
 * AskOnTerminal reads the user name, then AskHidden reads the password inside an EchoOff scope.
 * EchoOff saves the terminal settings in file-level globals and installs signal handlers, so a
 * signal during the password still restores echo. Each refusal is recorded for UnansweredMessage.
 */
#include "terminal_prompt.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "consulta/presentation/control_escapes.h"

namespace consulta::cli {
namespace {

// Terminal settings to restore when a signal ends the program while echo is off.
struct termios g_saved_settings;
// A value of -1 means there is nothing for the handler to restore. It is volatile sig_atomic_t
// because the signal handler reads it.
volatile sig_atomic_t g_echo_off_fd = -1;

// After restoring the terminal, the default action is put back and the signal raised again, so the
// process ends the way that signal would have ended it.
extern "C" void RestoreEchoAndReraise(int signal_number) {
  if (g_echo_off_fd >= 0) tcsetattr(g_echo_off_fd, TCSAFLUSH, &g_saved_settings);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Switches echo off for its lifetime, and back on whichever way the prompt ends.
class EchoOff {
 public:
  // When tcgetattr fails, for example on a descriptor that is not a terminal, nothing changes and
  // active_ stays false. ECHONL still echoes the Enter key, so the cursor moves on while the typed
  // characters stay hidden. The handlers are installed before echo goes off.
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &g_saved_settings) != 0) return;
    struct termios quiet = g_saved_settings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    struct sigaction action {};
    action.sa_handler = RestoreEchoAndReraise;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &previous_[i]);
    g_echo_off_fd = fd_;
    active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  // The order here undoes the constructor's setup: first the settings are restored, then the
  // handler is given no descriptor, then the previous handlers are put back.
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(fd_, TCSANOW, &g_saved_settings);
    g_echo_off_fd = -1;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  static constexpr int kSignalCount = 4;
  static constexpr int kSignals[kSignalCount] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
  int fd_;
  bool active_ = false;
  struct sigaction previous_[kSignalCount] {};
};

// One line from the descriptor, without its line end; nullopt at end of input.
std::optional<std::string> ReadLine(int fd) {
  // One byte is read at a time, so nothing past the newline is taken from the descriptor. Text cut
  // short by end of input is still returned as a line, and a trailing CR from a CRLF line end is
  // dropped.
  std::string line;
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string Asker(const AuthDemand& demand) {
  // HTTP status 407 is a proxy's demand for authentication.
  return demand.status == 407 ? "A proxy" : "The service";
}

}  // namespace

TerminalPrompt::TerminalPrompt(int input, std::FILE* output, PromptGroup* group)
    : input_(input), output_(output), group_(group) {}

std::optional<Credentials> TerminalPrompt::Ask(const AuthDemand& demand) {
  // Without a terminal, nothing is written at all.
  if (!isatty(input_)) {
    unanswered_ = Unanswered{demand, Refusal::NoTerminal};
    return std::nullopt;
  }
  auto credentials = group_ ? AskInGroup(demand) : AskOnTerminal(demand);
  if (!credentials) unanswered_ = Unanswered{demand, Refusal::Cancelled};
  return credentials;
}

std::optional<Credentials> TerminalPrompt::AskInGroup(const AuthDemand& demand) {
  // The lock is held through AskOnTerminal, so prompts in the group ask the terminal one at a
  // time.
  std::lock_guard lock(group_->mutex_);
  const std::optional<AuthDemand>& answered = group_->demand_;
  // credentials_ and demand_ are always set together, so answered is engaged here. For example,
  // prompt A enters credentials, the group's answer count becomes 1 and A's answer_taken_ becomes
  // 1. Prompt B, meeting the same demand, is handed them and also takes 1. If they are refused
  // again, B's answer_taken_ equals the count, so B asks the terminal.
  if (group_->credentials_ && answer_taken_ != group_->answer_ &&
      answered->status == demand.status && answered->url == demand.url &&
      answered->realm == demand.realm) {
    answer_taken_ = group_->answer_;
    return group_->credentials_;
  }
  auto credentials = AskOnTerminal(demand);
  // A cancelled prompt leaves the group's answer as it was.
  if (credentials) {
    group_->demand_ = demand;
    group_->credentials_ = credentials;
    answer_taken_ = ++group_->answer_;
  }
  return credentials;
}

std::optional<Credentials> TerminalPrompt::AskOnTerminal(const AuthDemand& demand) {
  // The address and the realm come from the server: shown with their controls escaped.
  const std::string url = EscapeControlCharacters(demand.url);
  const std::string realm = EscapeControlCharacters(demand.realm);
  std::fprintf(output_, "%s asks for credentials (HTTP %d) for %s%s%s%s\n", Asker(demand).c_str(),
               demand.status, url.c_str(), realm.empty() ? "" : " (realm \"", realm.c_str(),
               realm.empty() ? "" : "\")");
  std::fputs("User name (empty to cancel): ", output_);
  std::fflush(output_);
  auto user_name = ReadLine(input_);
  // An empty user name cancels before the password is asked.
  if (!user_name || user_name->empty()) return std::nullopt;

  std::optional<std::string> password = AskHidden(input_, output_, "Password: ");
  if (!password) return std::nullopt;
  return Credentials{std::move(*user_name), std::move(*password)};
}

std::optional<std::string> AskHidden(int input, std::FILE* output, const std::string& question) {
  std::optional<std::string> answer;
  {
    // Echo goes off before the question is shown, so nothing typed after it is echoed
    // or discarded by the switch.
    EchoOff quiet(input);
    std::fputs(question.c_str(), output);
    std::fflush(output);
    answer = ReadLine(input);
  }
  // When input ends, no Enter was echoed, so a newline keeps later output off the question's line.
  if (!answer) std::fputs("\n", output);
  return answer;
}

std::string UnansweredMessage(const TerminalPrompt::Unanswered& unanswered) {
  std::string text = Asker(unanswered.demand) + " asked for credentials (HTTP " +
                     std::to_string(unanswered.demand.status) + ") at " + unanswered.demand.url;
  if (unanswered.refusal == TerminalPrompt::Refusal::NoTerminal)
    text += "; they can only be entered when standard input is a terminal";
  else
    text += " and none were entered";
  return text;
}

}  // namespace consulta::cli
