// The simulator's routes on its HTTP server: GET of the service description, POST of
// SOAP requests, the REST API, a 1 MiB limit on request bodies, concurrent clients on
// event loops, each connection held to bounds (bounded_http_server.h).
// Tests run it in-process; the program's main runs it until a signal arrives.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "bounded_http_server.h"
#include "rest_endpoint.h"

namespace consulta::sim {

inline constexpr std::size_t kMaxRequestBytes = 1u << 20;

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;                // 0: any free port
  bool log = false;            // one line per request on stderr
  int latency_ms = 0;          // how long each SOAP and REST answer waits before it is sent
  RestAccount rest_account{};  // who may ask the REST API for tokens
  std::chrono::seconds token_ttl = kDefaultTokenTtl;
  unsigned token_rate = kTokenRequestsPerSecond;  // token requests a second; 0: no limit
  bool unavailable = false;  // starts answering 503 to every request but the control route
};

// The control route: a POST from a loopback address with the body "1" makes the server
// unavailable (503 to SOAP and REST alike), "0" available again.
inline constexpr std::string_view kUnavailablePath = "/_simulador/indisponivel";
// A POST from a loopback address revokes every REST token handed out so far (401 from
// then on, as after a restart of the API).
inline constexpr std::string_view kRevokeTokensPath = "/_simulador/revogar-tokens";
// A POST from a loopback address with the body "1" makes the REST token endpoint answer
// every request with 429, "0" as before.
inline constexpr std::string_view kRefuseTokensPath = "/_simulador/recusar-tokens";

// The base URL that a client reached the server by, for the ports' address in the
// description: "http://HOST:PORT" of the bound address, or, when the server listens on a
// wildcard address (0.0.0.0, ::), "http://" + the request's Host header if that is made
// of host-name, address and port characters only (else "http://127.0.0.1:PORT").
std::string BaseUrlSeenByClient(const std::string& bound_host, int port,
                                std::string_view host_header);

class SimServer {
 public:
  explicit SimServer(ServerOptions options);
  ~SimServer();  // stops the server
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Binds and starts serving on the server's own threads; returns once connections are
  // accepted. Throws std::runtime_error when the address cannot be bound.
  void Start();
  // Stops accepting, lets running requests end and joins the threads. Idempotent.
  void Stop();

  int port() const;
  // "http://HOST:PORT" ("http://[::1]:PORT" for an IPv6 host).
  std::string BaseUrl() const;
  // BaseUrl() + "/calculador/CalcPrecoPrazo.asmx?WSDL".
  std::string DescriptionUrl() const;

  // While unavailable, every request but the control routes gets 503.
  void SetUnavailable(bool unavailable);
  // The REST controls of kRevokeTokensPath and kRefuseTokensPath.
  void RevokeTokens();
  void RefuseTokenRequests(bool refuse);
  // REST token requests received so far, refused ones included.
  unsigned long TokenRequests() const;

  // Answers a request as the server does once a connection has read it (the SOAP and REST
  // routes, the control route, unavailability), without a connection and without the
  // bounds a connection applies while reading it; for fuzzing.
  HttpResponse Answer(HttpRequest request) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace consulta::sim
