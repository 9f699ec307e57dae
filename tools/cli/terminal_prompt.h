// The credentials prompt of the command line: asks on the terminal, with the password
// not echoed, when standard input is a terminal; otherwise it cancels at once. It
// remembers the last demand it could not answer, so that the silent abort that follows
// can be explained to the user.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "consulta/credentials_prompt.h"

namespace consulta::cli {

// The prompts of proxies that run side by side: their questions take turns on the one
// terminal, and credentials entered for a demand are handed once to each other prompt
// that meets the same demand, instead of asking again (a prompt handed credentials that
// are refused again asks the terminal).
class PromptGroup {
 private:
  friend class TerminalPrompt;
  std::mutex mutex_;
  std::optional<AuthDemand> demand_;
  std::optional<Credentials> credentials_;
  unsigned answer_ = 0;  // counts the answers given on the terminal
};

class TerminalPrompt : public CredentialsPrompt {
 public:
  enum class Refusal { Cancelled, NoTerminal };
  struct Unanswered {
    AuthDemand demand;
    Refusal refusal;
  };

  // Reads from the file descriptor `input`, writes the questions to `output`; one of
  // `group` when that is given.
  explicit TerminalPrompt(int input = 0, std::FILE* output = stderr, PromptGroup* group = nullptr);

  std::optional<Credentials> Ask(const AuthDemand& demand) override;

  // The last demand that was answered with Cancel, since construction or Forget().
  const std::optional<Unanswered>& LastUnanswered() const { return unanswered_; }
  void Forget() { unanswered_.reset(); }

 private:
  std::optional<Credentials> AskOnTerminal(const AuthDemand& demand);

  std::optional<Credentials> AskInGroup(const AuthDemand& demand);

  int input_;
  std::FILE* output_;
  PromptGroup* group_;
  unsigned answer_taken_ = 0;  // the group's answer this prompt was handed last
  std::optional<Unanswered> unanswered_;
};

// Writes the question to `output` and reads one line from the terminal `input` with echo
// off; nullopt at the end of input.
std::optional<std::string> AskHidden(int input, std::FILE* output, const std::string& question);

// The message for a silent abort after an unanswered demand, without the final ".".
std::string UnansweredMessage(const TerminalPrompt::Unanswered& unanswered);

}  // namespace consulta::cli
