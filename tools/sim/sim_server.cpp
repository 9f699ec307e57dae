// Routes of the simulator's HTTP server.
#include "sim_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "bounded_http_server.h"
#include "rest_routes.h"
#include "soap_endpoint.h"
#include "wsdl_writer.h"

namespace consulta::sim {
namespace {

bool IsWildcard(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

std::string HostForUrl(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// A Host header made of host-name, address and port characters only.
bool IsPlainHostHeader(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

bool AsksForDescription(const httplib::Request& request) {
  for (const auto& [key, value] : request.params) {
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
  BoundedHttpServer server;
  std::thread thread;
  int port = 0;
  std::mutex log_mutex;
  std::atomic<bool> unavailable{false};
};

SimServer::SimServer(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  auto& server = impl_->server;
  server.set_payload_max_length(kMaxRequestBytes);
  server.set_tcp_nodelay(true);
  // A handler that fails answers a plain 500; what failed inside stays inside (the HTTP
  // library would otherwise put the exception's text in a header).
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("{\"msgs\":[\"Erro interno do simulador.\"]}", "application/json");
      });
  // Address reuse for a quick restart, but not port sharing: a port that another
  // server listens on must fail to bind.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });

  Impl* impl = impl_.get();
  impl->unavailable = impl_->options.unavailable;
  server.Post(
      std::string(kUnavailablePath), [impl](const httplib::Request& req, httplib::Response& res) {
        const bool loopback = req.remote_addr.rfind("127.", 0) == 0 || req.remote_addr == "::1" ||
                              req.remote_addr.rfind("::ffff:127.", 0) == 0;
        if (!loopback || (req.body != "0" && req.body != "1")) {
          res.status = loopback ? 400 : 403;
          return;
        }
        impl->unavailable = req.body == "1";
        res.set_content(req.body + "\n", "text/plain");
      });
  server.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
    if (!impl->unavailable || req.path == kUnavailablePath)
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 503;
    res.set_header("Retry-After", "60");
    res.set_content("<html><body><h1>503 Service Unavailable</h1></body></html>\n", "text/html");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get(
      std::string(kServicePath), [impl](const httplib::Request& req, httplib::Response& res) {
        const std::string endpoint =
            BaseUrlSeenByClient(impl->options.host, impl->port, req.get_header_value("Host")) +
            std::string(kServicePath);
        if (AsksForDescription(req)) {
          res.set_content(DescriptionDocument(endpoint), std::string(kXmlContentType));
        } else {
          res.set_content(
              "CalcPrecoPrazoWS (local simulator). Service description: " + endpoint + "?WSDL\n",
              "text/plain; charset=utf-8");
        }
      });
  // The body is read here, not by the server, so that the limit holds for chunked
  // bodies too (the server enforces it only on a declared Content-Length).
  const std::chrono::milliseconds latency(impl_->options.latency_ms);
  server.Post(std::string(kServicePath),
              [latency](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& read_content) {
                std::string body;
                // False when the body grows past the limit here, or its declared length is past it.
                const bool complete = read_content([&body](const char* data, std::size_t length) {
                  if (body.size() + length > kMaxRequestBytes) return false;
                  body.append(data, length);
                  return true;
                });
                if (!complete) {
                  res.status = 413;
                  res.set_header("Connection", "close");  // the rest of the body is never read
                  return;
                }
                // A real service takes its time: each answer waits on its own connection's thread.
                if (latency.count() > 0) std::this_thread::sleep_for(latency);
                const HttpAnswer answer = AnswerSoapPost(body, req.get_header_value("SOAPAction"));
                res.status = answer.status;
                res.set_content(answer.body, answer.content_type);
              });
  RegisterRestRoutes(server, impl_->options.rest_account, impl_->options.token_ttl,
                     impl_->options.token_rate, latency);
  if (impl_->options.log) {
    server.set_logger([impl](const httplib::Request& req, const httplib::Response& res) {
      std::lock_guard lock(impl->log_mutex);
      std::clog << req.method << ' ' << req.path << ' ' << res.status << std::endl;
    });
  }
}

SimServer::~SimServer() { Stop(); }

void SimServer::SetUnavailable(bool unavailable) { impl_->unavailable = unavailable; }

void SimServer::Start() {
  auto& impl = *impl_;
  const auto& options = impl.options;
  if (options.port == 0) {
    impl.port = impl.server.bind_to_any_port(options.host);
  } else if (impl.server.bind_to_port(options.host, options.port)) {
    impl.port = options.port;
  } else {
    impl.port = -1;
  }
  if (impl.port <= 0) {
    throw std::runtime_error("cannot listen on " + HostForUrl(options.host) + ":" +
                             std::to_string(options.port) +
                             (options.port == 0 ? std::string(" (no address to bind)")
                                                : std::string(" (port in use or address not "
                                                              "available)")));
  }
  impl.server.WidenListenBacklog();
  impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl.server.is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      Stop();
      throw std::runtime_error("the server did not start listening");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SimServer::Stop() {
  if (impl_->thread.joinable()) {
    impl_->server.stop();
    impl_->thread.join();
  }
}

int SimServer::port() const { return impl_->port; }

std::string SimServer::BaseUrl() const {
  return "http://" + HostForUrl(impl_->options.host) + ":" + std::to_string(impl_->port);
}

std::string SimServer::DescriptionUrl() const {
  return BaseUrl() + std::string(kServicePath) + "?WSDL";
}

}  // namespace consulta::sim
