// What the command line's store tests share: the simulator, made unavailable on demand, and
// the two back ends' options for it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace consulta::testing {

struct SimulatorBackend {
  const char* name;
  std::vector<std::string> (*arguments)(const std::string& base_url);
  // Options the service answers with an error record (exit status 3).
  std::vector<std::string> refused;
};

inline const SimulatorBackend kSimulatorBackends[] = {
    {"soap",
     [](const std::string& base_url) -> std::vector<std::string> {
       return {"--wsdl", base_url + "/calculador/CalcPrecoPrazo.asmx?WSDL"};
     },
     {"--comprimento", "10"}},  // too short a box
    {"rest",
     [](const std::string& base_url) -> std::vector<std::string> {
       return {"--api",     "rest", "--api-url",         base_url,
               "--usuario", "sim",  "--cartao-postagem", "0000000000",
               "--servico", "03220"};
     },
     {"--contrato", "9912345678", "--dr", "10"}},  // not the postcard's contract
};

#ifdef CONSULTA_SIM_PATH

// The simulator on an ephemeral loopback port, with `arguments` added to its own.
class SwitchableSimulator {
 public:
  explicit SwitchableSimulator(const std::vector<std::string>& arguments = {})
      : program_(CONSULTA_SIM_PATH, WithPort(arguments)), base_url_(program_.FirstLine()) {}

  const std::string& base_url() const { return base_url_; }

  // Every request answered 503 (false) or served again (true).
  void SetAvailable(bool available) const {
    ASSERT_EQ(base_url_.rfind("http://127.0.0.1:", 0), 0u) << base_url_;
    httplib::Client client(base_url_);
    auto answer = client.Post("/_simulador/indisponivel", available ? "0" : "1", "text/plain");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
  }

 private:
  static std::vector<std::string> WithPort(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--port", "0"});
    return arguments;
  }

  BackgroundProgram program_;
  std::string base_url_;
};

#endif

}  // namespace consulta::testing
