// The credentials prompt: asked by the HTTP transport when the service or a proxy
// demands authentication (401 or 407). The window supplies a dialog, the command line
// a terminal prompt, tests a scripted one.
#pragma once

#include <optional>
#include <string>

namespace consulta {

struct AuthDemand {
  int status = 401;   // 401: the service asks; 407: a proxy asks
  std::string url;    // the URL that was requested
  std::string realm;  // from the challenge, possibly empty
};

struct Credentials {
  std::string user_name;
  std::string password;
};

class CredentialsPrompt {
 public:
  virtual ~CredentialsPrompt() = default;
  // OK gives the credentials to send the same request again with; nullopt is Cancel,
  // which ends the call with a silent abort.
  virtual std::optional<Credentials> Ask(const AuthDemand& demand) = 0;
};

}  // namespace consulta
