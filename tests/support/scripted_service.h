// A scripted price service on loopback for the command-line tests: it serves the real
// service description with its addresses pointing at itself, and answers every POST
// with whatever the test's handler returns, recording each request body and the
// client port it came from (one port per connection).
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "test_server.h"

namespace consulta::testing {

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "text/xml; charset=utf-8";
};

class ScriptedService {
 public:
  using Handler = std::function<ScriptedReply(const std::string& request_body)>;

  explicit ScriptedService(Handler handler);

  // From now on a POST without this Authorization header gets 401 with a Basic challenge
  // naming that realm.
  void RequireAuthorization(std::string authorization, std::string realm = "frete");

  std::string WsdlUrl() const { return server_.url("/calculador/CalcPrecoPrazo.asmx?WSDL"); }
  std::vector<std::string> Posts() const;
  std::set<int> PostConnections() const;
  int Gets() const;

 private:
  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<std::string> posts_;
  std::set<int> post_ports_;
  int gets_ = 0;
  std::string authorization_;
  std::string realm_;
  std::string wsdl_;
  TestServer server_;
};

// The bytes of a file of the recorded real-service fixtures.
std::string FixtureText(const std::string& name);

// A SOAP 1.1 envelope with a CalcPrecoPrazoResponse holding one cServico per entry of
// `records`, each the inner XML of its fields.
std::string ReplyWithRecords(const std::vector<std::string>& records);

// A SOAP 1.1 fault envelope with that faultstring.
std::string FaultReply(const std::string& fault_string);

}  // namespace consulta::testing
