#include "bounded_http_server.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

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

// Raises the limit of open files to room for every connection the server may hold, as far
// as the hard limit allows; returns the limit then in force.
unsigned long long AllowEnoughFileDescriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return kMaxConnections + kReservedDescriptors;
  const rlim_t wanted = kMaxConnections + kReservedDescriptors;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? wanted : limit.rlim_cur;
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

unsigned ConnectionLimit(unsigned long long open_files) {
  const unsigned long long spare =
      open_files > kReservedDescriptors ? open_files - kReservedDescriptors : 0;
  return unsigned(std::clamp<unsigned long long>(spare, kEventThreads, kMaxConnections));
}

std::string HttpLibraryVersion() { return MHD_get_version(); }

HttpRequest ReadTarget(std::string method, std::string_view target) {
  HttpRequest request;
  request.method = std::move(method);
  const std::size_t query = target.find('?');
  request.path = DecodeUrl(target.substr(0, query), false);
  if (query != std::string_view::npos) ReadQuery(target.substr(query + 1), request.params);
  return request;
}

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
  RoutePattern pattern;
  BoundedHttpServer::Handler handler;
};

// The memory of the request bodies held at once, shared by every connection's thread.
class BodyBudget {
 public:
  explicit BodyBudget(std::size_t limit) : limit_(limit) {}

  // Takes `bytes` from the budget; false, and nothing taken, when it has not that many left.
  bool Take(std::size_t bytes) {
    std::size_t used = used_.load();
    do {
      if (bytes > limit_ - used) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
  }
  void Give(std::size_t bytes) { used_ -= bytes; }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

// A request's share of the budget, given back when the share is released or goes.
class BodyCharge {
 public:
  BodyCharge() = default;
  BodyCharge(BodyCharge&& other) noexcept
      : budget_(other.budget_), bytes_(std::exchange(other.bytes_, 0)) {}
  BodyCharge& operator=(BodyCharge&& other) noexcept {
    if (this != &other) {
      Release();
      budget_ = other.budget_;
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  ~BodyCharge() { Release(); }

  // Makes the share `bytes` in all; false, and the share as it was, when the budget
  // cannot give the difference.
  bool GrowTo(BodyBudget& budget, std::size_t bytes) {
    if (bytes <= bytes_) return true;
    if (!budget.Take(bytes - bytes_)) return false;
    budget_ = &budget;
    bytes_ = bytes;
    return true;
  }
  void Release() {
    if (bytes_ != 0) budget_->Give(bytes_);
    bytes_ = 0;
  }

 private:
  BodyBudget* budget_ = nullptr;
  std::size_t bytes_ = 0;
};

// One request on its way in, and its answer when that is held back.
struct RequestState {
  std::string target;  // as the request line has it
  bool head_seen = false;
  // 413 (body too long), 414 (target too long) or 503 (no room in the body budget): the
  // body is read and dropped, then this is the answer.
  int refusal = 0;
  std::size_t declared = 0;  // the body's Content-Length, when it has one
  std::string body;
  BodyCharge body_charge;  // the body's room (its capacity) in the budget
  bool answered = false;   // the answer below waits for its time
  HttpRequest request;
  HttpResponse response;

  void DropBody() {
    std::string().swap(body);
    body_charge.Release();
  }
};

// What the server keeps of one open connection.
struct ConnectionState {
  int fd = -1;
  Clock::time_point exchange_start = Clock::now();
  bool answering = false;  // the request is in: its reply is on the way or held back
  bool evicted = false;    // closed to make room; the library has yet to see it end
  std::size_t served = 0;
  RequestState request;
  std::list<ConnectionState*>::iterator place;  // in the server's list of connections
};

}  // namespace

struct BoundedHttpServer::Impl {
  Impl(std::size_t max_body, std::size_t body_budget, unsigned max_connections)
      : max_body_bytes(max_body), budget(body_budget), requested_limit(max_connections) {}

  std::size_t max_body_bytes;
  BodyBudget budget;
  unsigned requested_limit;       // 0: from the limit of open files
  unsigned connection_limit = 0;  // in force once started
  std::vector<Route> routes;
  PreRouting pre_routing;
  Logger logger;
  Handler on_exception;
  MHD_Daemon* daemon = nullptr;

  std::mutex mutex;  // guards what follows
  std::condition_variable wake;
  bool stopping = false;
  // Open connections by the start of their exchange, the oldest first: a connection moves
  // to the end when its reply has gone.
  std::list<ConnectionState*> connections;
  std::size_t evicted = 0;                                 // of those, closed to make room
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
      state->exchange_start = Clock::now();  // under the mutex: the list stays in time order
      state->place = self->connections.insert(self->connections.end(), state);
      // One place stays free: the library divides the limit among the event threads, and a
      // thread whose share is full stops accepting, so some thread keeps accepting while
      // fewer than the limit are open.
      if (self->connections.size() - self->evicted >= self->connection_limit)
        self->EvictIdlest(state);
    } else {
      auto* state = static_cast<ConnectionState*>(*socket_context);
      {
        // The socket is closed after this returns: the watch never touches it again.
        std::lock_guard lock(self->mutex);
        if (state->evicted) --self->evicted;
        self->connections.erase(state->place);
      }
      delete state;
      *socket_context = nullptr;
    }
  }

  // Closes the connection that has waited the longest for its request (idle, or sending
  // its request slowly), not `newcomer`, nor one whose reply is on its way. Called with
  // the mutex held.
  void EvictIdlest(const ConnectionState* newcomer) {
    // The list is in the order of the exchanges' start: the first that may go is the one.
    for (ConnectionState* state : connections) {
      if (state == newcomer || state->answering || state->evicted || state->fd < 0) continue;
      state->evicted = true;
      ++evicted;
      ::shutdown(state->fd, SHUT_RDWR);  // the event loop sees the end and closes it
      return;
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
    self->connections.splice(self->connections.end(), self->connections, state->place);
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
      // A refused request's body is still read (and dropped), so that the client, still
      // sending, gets the answer rather than a reset connection.
      if (request->target.size() > kMaxTargetBytes) {
        request->refusal = 414;
        return MHD_YES;
      }
      const char* length =
          MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      if (length != nullptr) {
        const unsigned long long declared = std::strtoull(length, nullptr, 10);
        if (declared > self->max_body_bytes)
          request->refusal = 413;
        else
          request->declared = declared;
      }
      return MHD_YES;
    }
    if (*upload_size != 0) {
      if (request->refusal == 0) self->TakeIn(*request, upload_data, *upload_size);
      *upload_size = 0;
      return MHD_YES;
    }
    if (request->refusal != 0) {
      // A target too long is not even decoded.
      HttpRequest refused =
          request->refusal == 414 ? HttpRequest{} : ReadTarget(method, request->target);
      refused.method = method;
      return self->Send(connection, *state, refused, Refusal(request->refusal));
    }
    HttpRequest parsed = self->ReadRequest(connection, method, *request);
    HttpResponse response = self->Answer(parsed);
    // The body has served its handler: its room goes back to the budget now, not when a
    // reply held back is sent.
    std::string().swap(parsed.body);
    request->body_charge.Release();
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

  // A piece of the body: kept while the body limit and the budget have room for it, else
  // the body dropped and the request refused.
  void TakeIn(RequestState& request, const char* data, std::size_t size) {
    const std::size_t needed = request.body.size() + size;
    if (needed > max_body_bytes) {
      request.refusal = 413;
      request.DropBody();
      return;
    }
    if (needed > request.body.capacity()) {
      // Room as a growing string takes it (no more than the declared length), counted in
      // the budget before it is taken. A body is counted as its bytes arrive, so a client
      // that only declares a length holds no room.
      std::size_t room = std::min(max_body_bytes, std::max(needed, 2 * request.body.capacity()));
      if (request.declared >= needed) room = std::min(room, request.declared);
      if (!request.body_charge.GrowTo(budget, room)) {
        request.refusal = 503;
        request.DropBody();
        return;
      }
      request.body.reserve(room);
    }
    request.body.append(data, size);
  }

  static HttpResponse Refusal(int status) {
    HttpResponse response;
    response.status = status;
    if (status == 503)
      response.SetHeader("Retry-After", "1");  // bodies in memory come and go in milliseconds
    else
      response.SetHeader("Connection", "close");
    return response;
  }

  HttpRequest ReadRequest(MHD_Connection* connection, const char* method,
                          RequestState& request) const {
    HttpRequest parsed = ReadTarget(method, request.target);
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
        if (route.method != method) continue;
        auto taken = route.pattern.Match(request.path);
        if (!taken) continue;
        request.matches.clear();
        request.matches.push_back(request.path);
        for (std::string& text : *taken) request.matches.push_back(std::move(text));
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
        // The list is in the order of the exchanges' start: the look ends at the first one
        // still within its time, so a crowd of idle connections costs nothing here (the
        // mutex is held, and every new connection waits for it).
        for (ConnectionState* state : connections) {
          if (now - state->exchange_start <= kExchangeTime) break;
          if (!state->answering && state->fd >= 0)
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

BoundedHttpServer::BoundedHttpServer(std::size_t max_body_bytes, std::size_t body_budget_bytes,
                                     unsigned max_connections)
    : impl_(std::make_unique<Impl>(max_body_bytes, body_budget_bytes, max_connections)) {}

BoundedHttpServer::~BoundedHttpServer() { Stop(); }

void BoundedHttpServer::Get(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"GET", RoutePattern(pattern), std::move(handler)});
}

void BoundedHttpServer::Post(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"POST", RoutePattern(pattern), std::move(handler)});
}

void BoundedHttpServer::SetPreRouting(PreRouting pre_routing) {
  impl_->pre_routing = std::move(pre_routing);
}

void BoundedHttpServer::SetLogger(Logger logger) { impl_->logger = std::move(logger); }

void BoundedHttpServer::SetExceptionHandler(Handler on_exception) {
  impl_->on_exception = std::move(on_exception);
}

int BoundedHttpServer::Start(const std::string& host, int port) {
  Impl* impl = impl_.get();
  const unsigned allowed = ConnectionLimit(AllowEnoughFileDescriptors());
  impl->connection_limit = impl->requested_limit == 0
                               ? allowed
                               : std::clamp(impl->requested_limit, kEventThreads, allowed);
  const int listener = Listen(host, port);
  if (listener < 0) return -1;
  const int bound = BoundPort(listener);
  impl->daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                                      MHD_ALLOW_SUSPEND_RESUME | MHD_USE_SUPPRESS_DATE_NO_CLOCK,
                                  0, nullptr, nullptr, &Impl::OnRequest, impl,                 //
                                  MHD_OPTION_LISTEN_SOCKET, listener,                          //
                                  MHD_OPTION_THREAD_POOL_SIZE, kEventThreads,                  //
                                  MHD_OPTION_CONNECTION_LIMIT, impl->connection_limit,         //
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

HttpResponse BoundedHttpServer::Answer(HttpRequest request) const { return impl_->Answer(request); }

unsigned BoundedHttpServer::connection_limit() const { return impl_->connection_limit; }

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
