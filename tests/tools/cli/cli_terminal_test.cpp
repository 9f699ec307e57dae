// consulta-prazo-cli on a terminal (a pseudo-terminal): the credentials prompt asks for
// a user name and a password, does not echo the password, and the query goes on with
// them.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "sanitizer_reports.h"
#include "scripted_service.h"

namespace consulta::testing {
namespace {

// A child on a pseudo-terminal: standard input, output and error are all the terminal.
class TerminalChild {
 public:
  // The strings are copied so that the `char*` pointers in argv stay valid until execv runs in the
  // child. forkpty gives the child a new terminal as its standard input, output and error, and
  // gives the parent the master side in master_.
  explicit TerminalChild(const std::vector<std::string>& argv_texts) {
    std::vector<std::string> texts = argv_texts;
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    // In the child: if execv returns, `_exit(127)` ends the child at once, without running the
    // parent's destructors or flushing its buffers.
    if (pid_ == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  // If Finish never reaped the child, it is killed and reaped here so that no process outlives the
  // test. A sanitizer report is then looked up by the child's pid.
  ~TerminalChild() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pid_ > 0) ExpectNoSanitizerReport(pid_, "the program on the terminal");
    if (master_ >= 0) close(master_);
  }

  // Reads until `text` has appeared in the output (true) or the deadline passes or the
  // terminal closes (false).
  bool ReadUntil(const std::string& text,
                 std::chrono::seconds deadline = std::chrono::seconds(20)) {
    // The search starts at consumed_, so text matched by an earlier call is not matched again. For
    // example, a second "User name" must appear after the first one.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (output_.find(text, consumed_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{master_, POLLIN, 0};
      // On a timeout or an interrupted poll the loop goes round again. It recomputes the time
      // left, and returns false once that reaches zero.
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[1024];
      ssize_t n = read(master_, buffer, sizeof buffer);
      // A read of zero bytes or an error means the terminal side has closed, which happens when
      // the child has exited and its output is drained.
      if (n <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    // consumed_ moves to just past the match, so the next ReadUntil looks only at later output.
    consumed_ = output_.find(text, consumed_) + text.size();
    return true;
  }

  // The result of write is discarded. The `(void)!` form keeps compilers from warning about an
  // unused return value.
  void Type(const std::string& text) { (void)!write(master_, text.data(), text.size()); }

  // Reads to the end of the output and returns the exit status.
  int Finish() {
    // The text searched for never appears, so this reads until the terminal closes or 20 s pass.
    // That captures all of the output before the child is reaped.
    ReadUntil("\x01never\x01", std::chrono::seconds(20));
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    // A child ended by a signal yields -1, which no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool waited_ = false;
  std::string output_;
  std::size_t consumed_ = 0;
};

TEST(CliTerminal, CredentialsAreAskedWithoutEchoAndSentAgainWithTheQuery) {
  // "Basic " + base64("vendedor:s3gr3d0")
  const std::string expected = "Basic dmVuZGVkb3I6czNncjNkMA==";
  const std::string reply = FixtureText("reply-soap-olist-2017-04-extra-services.xml");
  ScriptedService service([&](const std::string&) { return ScriptedReply{200, reply}; });
  // Every POST without this exact header is refused with HTTP 401, which makes the program ask for
  // credentials.
  service.RequireAuthorization(expected);

  TerminalChild child({CONSULTA_CLI_PATH, "--wsdl", service.WsdlUrl()});
  ASSERT_TRUE(child.ReadUntil("User name")) << child.Output();
  child.Type("vendedor\n");
  ASSERT_TRUE(child.ReadUntil("Password: ")) << child.Output();
  child.Type("s3gr3d0\n");
  EXPECT_EQ(child.Finish(), 0) << child.Output();

  // The terminal echoes what is typed unless echo is off, so the password being absent from all
  // output shows that echo was off while it was read.
  EXPECT_EQ(child.Output().find("s3gr3d0"), std::string::npos) << child.Output();
  EXPECT_NE(child.Output().find("asks for credentials (HTTP 401)"), std::string::npos);
  EXPECT_NE(child.Output().find("Valor = 96,03"), std::string::npos) << child.Output();
  // Two POSTs: the first one without credentials, which is refused, then the same query sent again
  // with them.
  EXPECT_EQ(service.Posts().size(), 2u);  // refused once, then accepted
}

TEST(CliTerminal, AnEmptyUserNameCancelsAndTheFailureSaysSo) {
  ScriptedService service([](const std::string&) { return ScriptedReply{200, ""}; });
  service.RequireAuthorization("Basic never");

  TerminalChild child({CONSULTA_CLI_PATH, "--wsdl", service.WsdlUrl()});
  ASSERT_TRUE(child.ReadUntil("User name")) << child.Output();
  child.Type("\n");
  // An empty user name cancels the prompt. The query then fails with status 1, and no password is
  // asked for.
  EXPECT_EQ(child.Finish(), 1) << child.Output();
  EXPECT_NE(child.Output().find("asked for credentials (HTTP 401)"), std::string::npos)
      << child.Output();
  EXPECT_NE(child.Output().find("and none were entered."), std::string::npos) << child.Output();
}

TEST(CliTerminal, TheRealmInTheQuestionShowsItsControlCharactersAsEscapes) {
  ScriptedService service([](const std::string&) { return ScriptedReply{200, ""}; });
  // The realm holds escape sequences that would clear the screen and set the window title if they
  // were written raw.
  service.RequireAuthorization("Basic never", "frete\x1b[2J\x1b]0;owned\x07");

  TerminalChild child({CONSULTA_CLI_PATH, "--wsdl", service.WsdlUrl()});
  ASSERT_TRUE(child.ReadUntil("User name")) << child.Output();
  child.Type("\n");
  EXPECT_EQ(child.Finish(), 1) << child.Output();
  EXPECT_NE(child.Output().find("(realm \"frete\\x1b[2J\\x1b]0;owned\\x07\")"), std::string::npos)
      << child.Output();
  // The escapes are shown as text, and no ESC byte reaches the terminal at all.
  EXPECT_EQ(child.Output().find('\x1b'), std::string::npos) << child.Output();
}

TEST(CliTerminal, ABatchOnSeveralConnectionsAsksForCredentialsOnce) {
  // "Basic " + base64("vendedor:s3gr3d0")
  const std::string expected = "Basic dmVuZGVkb3I6czNncjNkMA==";
  const std::string reply = FixtureText("reply-soap-olist-2017-04-extra-services.xml");
  ScriptedService service([&](const std::string&) { return ScriptedReply{200, reply}; });
  service.RequireAuthorization(expected);
  // The pid in the name keeps concurrent test processes from sharing one file.
  const std::string csv = (std::filesystem::temp_directory_path() /
                           ("consulta-cli-jobs-" + std::to_string(getpid()) + ".csv"))
                              .string();
  std::ofstream(csv, std::ios::binary) << "servico\n40010\n40010\n40010\n40010\n40010\n40010\n";

  // Three jobs over six rows, so several connections may each meet the 401.
  TerminalChild child(
      {CONSULTA_CLI_PATH, "--wsdl", service.WsdlUrl(), "--csv", csv, "--jobs", "3"});
  ASSERT_TRUE(child.ReadUntil("User name")) << child.Output();
  child.Type("vendedor\n");
  ASSERT_TRUE(child.ReadUntil("Password: ")) << child.Output();
  child.Type("s3gr3d0\n");
  EXPECT_EQ(child.Finish(), 0) << child.Output();
  std::filesystem::remove(csv);

  std::size_t questions = 0;
  // `++at` moves past the start of each match, so each occurrence is counted once.
  for (std::size_t at = 0; (at = child.Output().find("User name", at)) != std::string::npos; ++at)
    ++questions;
  EXPECT_EQ(questions, 1u) << child.Output();
  EXPECT_EQ(child.Output().find("s3gr3d0"), std::string::npos) << child.Output();
  // Each connection is refused once at most before it sends the credentials.
  EXPECT_GE(service.Posts().size(), 7u);
  // Six rows make six accepted POSTs, and each of at most three connections adds at most one
  // refused POST, giving between 7 and 9.
  EXPECT_LE(service.Posts().size(), 9u);
}

#ifdef CONSULTA_SIM_PATH
// The access code is asked for only when neither the variable nor the credential store has it.
TEST(CliTerminal, TheAccessCodeIsAskedWithoutEchoWhenNoOtherSourceHasIt) {
  BackgroundProgram simulator(CONSULTA_SIM_PATH, {"--port", "0"});
  const std::string base_url = simulator.FirstLine();
  ASSERT_FALSE(base_url.empty());
  // No variable, and a credential store that cannot be reached.
  unsetenv("CONSULTA_CODIGO_ACESSO");
  // Pointing the session bus at a path that does not exist makes the credential store unreachable.
  // Like the unset variable, this changes this test process's environment, and the child inherits
  // it.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);

  TerminalChild child({CONSULTA_CLI_PATH, "--api", "rest", "--api-url", base_url, "--usuario",
                       "sim", "--cartao-postagem", "0000000000", "--servico", "03220"});
  // The prompt names both the user and the service address, which is read from the simulator's
  // first output line.
  ASSERT_TRUE(child.ReadUntil("Access code of sim at " + base_url + ": ")) << child.Output();
  child.Type("sim-codigo\n");
  EXPECT_EQ(child.Finish(), 0) << child.Output();
  EXPECT_EQ(child.Output().find("sim-codigo"), std::string::npos) << child.Output();
  // Service "03220" is printed as Codigo 3220, without the leading zero.
  EXPECT_NE(child.Output().find("Codigo = 3220"), std::string::npos) << child.Output();
}
#endif

}  // namespace
}  // namespace consulta::testing
