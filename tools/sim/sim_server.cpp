// Routes of the simulator's HTTP server.
#include "sim_server.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "bounded_http_server.h"
#include "rest_routes.h"
#include "soap_endpoint.h"
#include "wsdl_writer.h"

namespace consulta::sim {
namespace {

// Only these two exact spellings count as wildcards; "0:0:0:0:0:0:0:0" does not.
bool IsWildcard(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

std::string HostForUrl(const std::string& host) {
  // Any colon is taken as an IPv6 literal and bracketed: "::1" gives "[::1]".
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// A Host header made of host-name, address and port characters only.
bool IsPlainHostHeader(std::string_view host) {
  // Up to 255 characters drawn from the set below: "[::1]:8080" passes, while anything with "/",
  // "@" or a space fails.
  if (host.empty() || host.size() > 255) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

bool FromLoopback(const HttpRequest& req) {
  return req.remote_addr.rfind("127.", 0) == 0 || req.remote_addr == "::1" ||
         req.remote_addr.rfind("::ffff:127.", 0) == 0;
}

// A control route: a POST from a loopback address whose body `accepts`, handed to `act`;
// 403 from elsewhere, 400 for another body.
void AddControl(BoundedHttpServer& server, std::string_view path,
                std::function<bool(const std::string& body)> accepts,
                std::function<void(const std::string& body)> act) {
  server.Post(std::string(path), [accepts, act](const HttpRequest& req, HttpResponse& res) {
    const bool loopback = FromLoopback(req);
    if (!loopback || !accepts(req.body)) {
      // A non-loopback caller gets 403 whatever its body; a loopback caller with a refused body
      // gets 400.
      res.status = loopback ? 400 : 403;
      return;
    }
    act(req.body);
    // The accepted body is echoed with a newline, for example "1\n".
    res.SetContent(req.body + "\n", "text/plain");
  });
}

// Exact match only: "1\n" or " 1" is refused with 400.
bool IsSwitch(const std::string& body) { return body == "0" || body == "1"; }

bool AsksForDescription(const HttpRequest& request) {
  for (const auto& [key, value] : request.params) {
    // OR-ing 0x20 folds only 'W' and 'w' to 'w' (likewise for s, d, l), so "?WSDL", "?wsdl" and
    // "?Wsdl" all ask for the description, whatever the value.
    if (key.size() == 4 && (key[0] | 0x20) == 'w' && (key[1] | 0x20) == 's' &&
        (key[2] | 0x20) == 'd' && (key[3] | 0x20) == 'l')
      return true;
  }
  return false;
}

}  // namespace

std::string BaseUrlSeenByClient(const std::string& bound_host, int port,
                                std::string_view host_header) {
  if (!IsWildcard(bound_host))
    return "http://" + HostForUrl(bound_host) + ":" + std::to_string(port);
  if (IsPlainHostHeader(host_header)) return "http://" + std::string(host_header);
  return "http://127.0.0.1:" + std::to_string(port);
}

struct SimServer::Impl {
  ServerOptions options;
  BoundedHttpServer server{kMaxRequestBytes};
  // Written once the server is bound, read by its handlers (which may already run).
  std::atomic<int> port = 0;
  std::mutex log_mutex;
  std::atomic<bool> unavailable{false};
  std::shared_ptr<RestEndpoint> rest;  // set before the server starts
};

SimServer::SimServer(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  auto& server = impl_->server;
  // A handler that fails answers a plain 500; what failed inside stays inside.
  server.SetExceptionHandler([](const HttpRequest&, HttpResponse& res) {
    res.status = 500;
    res.SetContent("{\"msgs\":[\"Erro interno do simulador.\"]}", "application/json");
  });

  // Handlers capture this raw pointer; the destructor's Stop runs while impl_ still exists.
  Impl* impl = impl_.get();
  impl->unavailable = impl_->options.unavailable;
  AddControl(server, kUnavailablePath, IsSwitch,
             [impl](const std::string& body) { impl->unavailable = body == "1"; });
  AddControl(
      server, kRevokeTokensPath, [](const std::string&) { return true; },
      [impl](const std::string&) { impl->rest->RevokeTokens(); });
  AddControl(server, kRefuseTokensPath, IsSwitch,
             [impl](const std::string& body) { impl->rest->RefuseTokenRequests(body == "1"); });
  server.SetPreRouting([impl](const HttpRequest& req, HttpResponse& res) {
    // Returning false lets normal routing continue; every path under "/_simulador/" still works
    // while unavailable, so the switch can be turned back.
    if (!impl->unavailable || req.path.rfind("/_simulador/", 0) == 0) return false;
    res.status = 503;
    res.SetHeader("Retry-After", "60");
    res.SetContent("<html><body><h1>503 Service Unavailable</h1></body></html>\n", "text/html");
    return true;
  });
  server.Get(std::string(kServicePath), [impl](const HttpRequest& req, HttpResponse& res) {
    // The URL is rebuilt per request so a wildcard-bound server advertises the address the client
    // used.
    const std::string endpoint =
        BaseUrlSeenByClient(impl->options.host, impl->port, req.Header("Host")) +
        std::string(kServicePath);
    if (AsksForDescription(req)) {
      res.SetContent(DescriptionDocument(endpoint), std::string(kXmlContentType));
    } else {
      res.SetContent(
          "CalcPrecoPrazoWS (local simulator). Service description: " + endpoint + "?WSDL\n",
          "text/plain; charset=utf-8");
    }
  });
  // The server holds the body to the request limit (413 beyond it).
  const std::chrono::milliseconds latency(impl_->options.latency_ms);
  server.Post(std::string(kServicePath), [latency](const HttpRequest& req, HttpResponse& res) {
    const HttpAnswer answer = AnswerSoapPost(req.body, req.Header("SOAPAction"));
    res.status = answer.status;
    res.SetContent(answer.body, answer.content_type);
    // A real service takes its time; the connection waits without a thread.
    res.delay = latency;
  });
  // Uses the same latency as the SOAP route, so both APIs wait alike.
  impl->rest = RegisterRestRoutes(server, impl_->options.rest_account, impl_->options.token_ttl,
                                  impl_->options.token_rate, latency);
  if (impl_->options.log) {
    server.SetLogger([impl](const HttpRequest& req, const HttpResponse& res) {
      // The lock keeps lines from different server threads from interleaving on std::clog.
      std::lock_guard lock(impl->log_mutex);
      std::clog << req.method << ' ' << req.path << ' ' << res.status << std::endl;
    });
  }
}

SimServer::~SimServer() { Stop(); }

void SimServer::SetUnavailable(bool unavailable) { impl_->unavailable = unavailable; }
void SimServer::RevokeTokens() { impl_->rest->RevokeTokens(); }
void SimServer::RefuseTokenRequests(bool refuse) { impl_->rest->RefuseTokenRequests(refuse); }
unsigned long SimServer::TokenRequests() const { return impl_->rest->TokenRequestsReceived(); }

void SimServer::Start() {
  auto& impl = *impl_;
  const auto& options = impl.options;
  impl.port = impl.server.Start(options.host, options.port);
  // A port of 0 or below means the bind failed; the message wording depends on whether a fixed
  // port was asked for.
  if (impl.port <= 0) {
    throw std::runtime_error("cannot listen on " + HostForUrl(options.host) + ":" +
                             std::to_string(options.port) +
                             (options.port == 0 ? std::string(" (no address to bind)")
                                                : std::string(" (port in use or address not "
                                                              "available)")));
  }
}

void SimServer::Stop() { impl_->server.Stop(); }

HttpResponse SimServer::Answer(HttpRequest request) const {
  // Goes straight to the server's routing, unavailability and control routes included, without the
  // limits a connection applies.
  return impl_->server.Answer(std::move(request));
}

int SimServer::port() const { return impl_->port; }

std::string SimServer::BaseUrl() const {
  return "http://" + HostForUrl(impl_->options.host) + ":" + std::to_string(impl_->port);
}

std::string SimServer::DescriptionUrl() const {
  return BaseUrl() + std::string(kServicePath) + "?WSDL";
}

}  // namespace consulta::sim
