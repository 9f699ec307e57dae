// An in-process HTTP server on 127.0.0.1 with an ephemeral port, for tests.
// Register handlers on server() before Start(); the destructor stops it.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace consulta::testing {

// Binds the server (plain or TLS) to 127.0.0.1 on an ephemeral port and runs it on
// `thread` until server.stop(); returns the port. Throws when it cannot bind.
int StartOnLoopback(httplib::Server& server, std::thread& thread);

class TestServer {
 public:
  TestServer() = default;
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer() { Stop(); }

  httplib::Server& server() { return server_; }

  void Start() { port_ = StartOnLoopback(server_, thread_); }
  void Stop();

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base_url() + path; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace consulta::testing
