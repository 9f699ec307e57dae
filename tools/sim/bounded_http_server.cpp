#include "bounded_http_server.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace consulta::sim {
namespace {

using Clock = std::chrono::steady_clock;

// How often connections are checked against the exchange time.
constexpr std::chrono::milliseconds kWatchInterval{100};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
}

int HexDigits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

void AppendUtf8(unsigned code, std::string& out) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// %XX and %uXXXX escapes decoded (the latter to UTF-8); an escape that is not one is kept
// as it is. In a query, '+' is a blank.
std::string DecodeUrl(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 1 < text.size()) {
      if (text[i + 1] == 'u') {
        const int code = HexDigits(text, i + 2, 4);
        if (code >= 0) {
          AppendUtf8(unsigned(code), out);
          i += 5;
          continue;
        }
      } else {
        const int byte = HexDigits(text, i + 1, 2);
        if (byte >= 0) {
          out += char(byte);
          i += 2;
          continue;
        }
      }
    }
    out += plus_is_blank && c == '+' ? ' ' : c;
  }
  return out;
}

// Calls `piece` with each non-empty part of `text` between `separator`s, blanks and tabs
// around it taken away.
template <typename Piece>
void ForEachPiece(std::string_view text, char separator, Piece piece) {
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find(separator, begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(begin, end - begin);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    if (!part.empty()) piece(part);
    begin = end + 1;
  }
}

// "a=1&b=2": each pair once; in "k=v=w" the value is the last part.
void ReadQuery(std::string_view query, std::multimap<std::string, std::string>& params) {
  std::vector<std::string_view> seen;
  ForEachPiece(query, '&', [&](std::string_view pair) {
    if (std::find(seen.begin(), seen.end(), pair) != seen.end()) return;
    seen.push_back(pair);
    std::string_view key, value;
    bool first = true;
    ForEachPiece(pair, '=', [&](std::string_view part) {
      (first ? key : value) = part;
      first = false;
    });
    if (!key.empty()) params.emplace(DecodeUrl(key, true), DecodeUrl(value, true));
  });
}

bool IsHttpMethod(std::string_view method) {
  for (std::string_view known :
       {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"})
    if (method == known) return true;
  return false;
}

std::string NumericAddress(const sockaddr* address) {
  if (address == nullptr) return {};
  const socklen_t length =
      address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  char host[NI_MAXHOST];
  if (::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return host;
}

// Room for every connection the server may hold, as far as the hard limit allows.
void AllowEnoughFileDescriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = kMaxConnections + 64;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// A listening socket on host:port, or -1. Address reuse for a quick restart, but no port
// sharing: a port that another server listens on must fail to bind.
int Listen(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int sock = -1;
  for (addrinfo* a = found; a != nullptr && sock < 0; a = a->ai_next) {
    sock = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (sock < 0) continue;
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (a->ai_family == AF_INET6) {
      int no = 0;  // "::" serves IPv4 clients too
      ::setsockopt(sock, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    }
    if (::bind(sock, a->ai_addr, a->ai_addrlen) != 0 || ::listen(sock, kListenBacklog) != 0) {
      ::close(sock);
      sock = -1;
    }
  }
  ::freeaddrinfo(found);
  return sock;
}

int BoundPort(int sock) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (SameNameIgnoringCase(key, name)) return value;
  return {};
}

void HttpResponse::SetHeader(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}

void HttpResponse::SetContent(std::string content, std::string type) {
  body = std::move(content);
  content_type = std::move(type);
}

namespace {

struct Route {
  std::string method;
  std::regex pattern;
  BoundedHttpServer::Handler handler;
};

// One request on its way in, and its answer when that is held back.
struct RequestState {
  std::string target;  // as the request line has it
  bool head_seen = false;
  bool too_long = false;
  std::string body;
  bool answered = false;  // the answer below waits for its time
  HttpRequest request;
  HttpResponse response;
};

// What the server keeps of one open connection.
struct ConnectionState {
  int fd = -1;
  Clock::time_point exchange_start = Clock::now();
  bool answering = false;  // the request is in: its reply is on the way or held back
  std::size_t served = 0;
  RequestState request;
};

}  // namespace

struct BoundedHttpServer::Impl {
  std::size_t max_body_bytes;
  std::vector<Route> routes;
  PreRouting pre_routing;
  Logger logger;
  Handler on_exception;
  MHD_Daemon* daemon = nullptr;

  std::mutex mutex;  // guards what follows
  std::condition_variable wake;
  bool stopping = false;
  std::unordered_set<ConnectionState*> connections;
  std::multimap<Clock::time_point, MHD_Connection*> held;  // replies held back, by due time
  std::thread timekeeper;

  static ConnectionState* StateOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info == nullptr ? nullptr : static_cast<ConnectionState*>(info->socket_context);
  }

  static void OnConnection(void* cls, MHD_Connection* connection, void** socket_context,
                           MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* state = new ConnectionState;
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info != nullptr) state->fd = info->connect_fd;
      *socket_context = state;
      std::lock_guard lock(self->mutex);
      self->connections.insert(state);
    } else {
      auto* state = static_cast<ConnectionState*>(*socket_context);
      {
        // The socket is closed after this returns: the watch never touches it again.
        std::lock_guard lock(self->mutex);
        self->connections.erase(state);
      }
      delete state;
      *socket_context = nullptr;
    }
  }

  // A new request begins: its target as sent, before any decoding.
  static void* OnRequestLine(void*, const char* target, MHD_Connection* connection) {
    ConnectionState* state = StateOf(connection);
    if (state == nullptr) return nullptr;
    state->request = RequestState{};
    state->request.target = target;
    return &state->request;
  }

  static void OnCompleted(void* cls, MHD_Connection* connection, void**,
                          MHD_RequestTerminationCode) {
    auto* self = static_cast<Impl*>(cls);
    ConnectionState* state = StateOf(connection);
    if (state == nullptr) return;
    std::lock_guard lock(self->mutex);
    state->answering = false;
    state->exchange_start = Clock::now();
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*,
                              const char* method, const char*, const char* upload_data,
                              std::size_t* upload_size, void** request_context) {
    auto* self = static_cast<Impl*>(cls);
    auto* request = static_cast<RequestState*>(*request_context);
    ConnectionState* state = StateOf(connection);
    if (request == nullptr || state == nullptr) return MHD_NO;
    if (request->answered)
      return self->Send(connection, *state, request->request, request->response);
    if (!request->head_seen) {
      request->head_seen = true;
      const char* length =
          MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      // A body declared too long is still read (and dropped), so that the client, still
      // sending, gets the 413 rather than a reset connection.
      if (length != nullptr && std::strtoull(length, nullptr, 10) > self->max_body_bytes)
        request->too_long = true;
      return MHD_YES;
    }
    if (*upload_size != 0) {
      if (!request->too_long) {
        if (request->body.size() + *upload_size > self->max_body_bytes) {
          request->too_long = true;
          request->body.clear();
        } else {
          request->body.append(upload_data, *upload_size);
        }
      }
      *upload_size = 0;
      return MHD_YES;
    }
    HttpRequest parsed = self->ReadRequest(connection, method, *request);
    if (request->too_long) return self->Send(connection, *state, parsed, self->TooLong());
    HttpResponse response = self->Answer(parsed);
    if (response.delay.count() <= 0) return self->Send(connection, *state, parsed, response);
    // Held back: the connection is set aside until its time, no thread waits for it.
    const auto due = Clock::now() + response.delay;
    request->answered = true;
    request->request = std::move(parsed);
    request->response = std::move(response);
    // No call into the library is made while the mutex is held, here or elsewhere.
    MHD_suspend_connection(connection);
    std::lock_guard lock(self->mutex);
    state->answering = true;
    self->held.emplace(due, connection);
    self->wake.notify_one();
    return MHD_YES;
  }

  HttpResponse TooLong() const {
    HttpResponse response;
    response.status = 413;
    response.SetHeader("Connection", "close");  // the rest of the body is never read
    return response;
  }

  HttpRequest ReadRequest(MHD_Connection* connection, const char* method,
                          RequestState& request) const {
    HttpRequest parsed;
    parsed.method = method;
    const std::string_view target = request.target;
    const std::size_t query = target.find('?');
    parsed.path = DecodeUrl(target.substr(0, query), false);
    if (query != std::string_view::npos) ReadQuery(target.substr(query + 1), parsed.params);
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void* headers, MHD_ValueKind, const char* key, const char* value) {
          static_cast<decltype(parsed.headers)*>(headers)->emplace_back(key, value ? value : "");
          return MHD_YES;
        },
        &parsed.headers);
    parsed.body = std::move(request.body);
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    parsed.remote_addr = NumericAddress(info == nullptr ? nullptr : info->client_addr);
    return parsed;
  }

  HttpResponse Answer(HttpRequest& request) const {
    HttpResponse response;
    if (!IsHttpMethod(request.method)) {
      response.status = 400;
      return response;
    }
    try {
      if (pre_routing && pre_routing(request, response)) return response;
      const std::string& method = request.method == "HEAD" ? std::string("GET") : request.method;
      for (const Route& route : routes) {
        std::smatch match;
        if (route.method != method || !std::regex_match(request.path, match, route.pattern))
          continue;
        for (const auto& group : match) request.matches.push_back(group.str());
        route.handler(request, response);
        return response;
      }
      response.status = 404;
    } catch (...) {
      response = HttpResponse{};
      if (on_exception) on_exception(request, response);
    }
    return response;
  }

  MHD_Result Send(MHD_Connection* connection, ConnectionState& state, const HttpRequest& request,
                  const HttpResponse& answer) {
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    std::vector<std::pair<std::string, std::string>> headers = answer.headers;
    if (!answer.content_type.empty()) headers.emplace_back("Content-Type", answer.content_type);
    if (request.method == "HEAD") headers.emplace_back("Accept-Ranges", "bytes");
    const auto said_close = [](const auto& header) {
      return SameNameIgnoringCase(header.first, "Connection") && header.second == "close";
    };
    const bool closing = ++state.served >= kRequestsPerConnection ||
                         request.Header("Connection") == "close" ||
                         std::any_of(headers.begin(), headers.end(), said_close);
    if (!closing) {
      // The keep-alive line as this server has always sent it.
      headers.emplace_back("Keep-Alive",
                           "timeout=" + std::to_string(kIdleTime.count()) + ", max=5");
    } else if (std::none_of(headers.begin(), headers.end(), said_close)) {
      headers.emplace_back("Connection", "close");
    }
    // Names in alphabetical order, whatever the case; the library puts "Connection" first
    // and adds "Content-Length" last.
    std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) {
      return LessIgnoringCase(a.first, b.first);
    });
    for (const auto& [name, value] : headers)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    {
      std::lock_guard lock(mutex);
      state.answering = true;
    }
    const MHD_Result queued = MHD_queue_response(connection, unsigned(answer.status), response);
    MHD_destroy_response(response);
    if (logger) logger(request, answer);
    return queued;
  }

  // Takes up held-back replies when they are due, and closes connections whose request
  // takes longer than the exchange time to arrive.
  void KeepTime() {
    std::unique_lock lock(mutex);
    auto next_watch = Clock::now();
    std::vector<MHD_Connection*> due;
    while (!stopping) {
      const auto now = Clock::now();
      while (!held.empty() && held.begin()->first <= now) {
        due.push_back(held.begin()->second);
        held.erase(held.begin());
      }
      if (!due.empty()) {
        lock.unlock();
        for (MHD_Connection* connection : due) MHD_resume_connection(connection);
        due.clear();
        lock.lock();
        continue;
      }
      if (now >= next_watch) {
        for (ConnectionState* state : connections) {
          if (!state->answering && state->fd >= 0 && now - state->exchange_start > kExchangeTime)
            ::shutdown(state->fd, SHUT_RDWR);  // the event loop sees the end and closes it
        }
        next_watch = now + kWatchInterval;
      }
      auto until = next_watch;
      if (!held.empty()) until = std::min(until, held.begin()->first);
      wake.wait_until(lock, until);
    }
    for (const auto& [time, connection] : held) due.push_back(connection);
    held.clear();
    lock.unlock();
    for (MHD_Connection* connection : due) MHD_resume_connection(connection);
  }
};

BoundedHttpServer::BoundedHttpServer(std::size_t max_body_bytes) : impl_(std::make_unique<Impl>()) {
  impl_->max_body_bytes = max_body_bytes;
}

BoundedHttpServer::~BoundedHttpServer() { Stop(); }

void BoundedHttpServer::Get(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"GET", std::regex(pattern), std::move(handler)});
}

void BoundedHttpServer::Post(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"POST", std::regex(pattern), std::move(handler)});
}

void BoundedHttpServer::SetPreRouting(PreRouting pre_routing) {
  impl_->pre_routing = std::move(pre_routing);
}

void BoundedHttpServer::SetLogger(Logger logger) { impl_->logger = std::move(logger); }

void BoundedHttpServer::SetExceptionHandler(Handler on_exception) {
  impl_->on_exception = std::move(on_exception);
}

int BoundedHttpServer::Start(const std::string& host, int port) {
  AllowEnoughFileDescriptors();
  const int listener = Listen(host, port);
  if (listener < 0) return -1;
  const int bound = BoundPort(listener);
  Impl* impl = impl_.get();
  impl->daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                                      MHD_ALLOW_SUSPEND_RESUME | MHD_USE_SUPPRESS_DATE_NO_CLOCK,
                                  0, nullptr, nullptr, &Impl::OnRequest, impl,                 //
                                  MHD_OPTION_LISTEN_SOCKET, listener,                          //
                                  MHD_OPTION_THREAD_POOL_SIZE, kEventThreads,                  //
                                  MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,                //
                                  MHD_OPTION_CONNECTION_TIMEOUT, unsigned(kIdleTime.count()),  //
                                  MHD_OPTION_CONNECTION_MEMORY_LIMIT, kHeadBytes,              //
                                  MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, impl,     //
                                  MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, impl,       //
                                  MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnRequestLine, impl,     //
                                  MHD_OPTION_END);
  if (impl->daemon == nullptr) {
    ::close(listener);
    return -1;
  }
  impl->stopping = false;
  impl->timekeeper = std::thread([impl] { impl->KeepTime(); });
  return bound;
}

void BoundedHttpServer::Stop() {
  Impl& impl = *impl_;
  if (impl.daemon == nullptr) return;
  {
    std::lock_guard lock(impl.mutex);
    impl.stopping = true;
  }
  impl.wake.notify_one();
  impl.timekeeper.join();
  const int listener = MHD_quiesce_daemon(impl.daemon);
  MHD_stop_daemon(impl.daemon);
  if (listener >= 0) ::close(listener);
  impl.daemon = nullptr;
}

}  // namespace consulta::sim
