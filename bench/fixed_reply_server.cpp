// A loopback HTTP/1.1 server whose cost per request is tiny and the same for every
// client: each GET is answered with the service description, each POST with one fixed
// reply, both prepared once as whole responses and written with one send. Kept-alive
// connections, one thread each. It does not look at what it is asked: the client's own
// cost is what the benchmarks measure.
//
// Usage: consulta_fixed_reply_server DESCRIPTION_FILE REPLY_FILE [PORT]
//   Every "@BASE_URL@" in the description becomes "http://127.0.0.1:PORT". Prints that
//   base URL as the first line of standard output once it accepts connections, and runs
//   until SIGINT or SIGTERM. PORT 0 (the default) picks a free port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::string ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "fixed reply server: cannot read %s\n", path);
    std::exit(2);
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Response(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The Content-Length of a header block (its lines after the request line); 0 without one.
std::size_t ContentLength(std::string_view head) {
  constexpr std::string_view kName = "\r\ncontent-length:";
  for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;
       at = head.find("\r\n", at + 2)) {
    if (head.size() - at < kName.size()) break;
    bool match = true;
    for (std::size_t i = 0; i < kName.size() && match; ++i) match = Lower(head[at + i]) == kName[i];
    if (match)
      return std::strtoull(std::string(head.substr(at + kName.size(), 24)).c_str(), nullptr, 10);
  }
  return 0;
}

// Serves one connection until the client closes it.
void Serve(int fd, const std::string* get_response, const std::string* post_response) {
  std::string pending;
  char buffer[16384];
  for (;;) {
    const std::size_t head_end = pending.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const std::string_view head(pending.data(), head_end);
      const std::size_t total = head_end + 4 + ContentLength(head);
      if (pending.size() >= total) {
        const bool is_get = head.substr(0, 4) == "GET ";
        if (!SendAll(fd, is_get ? *get_response : *post_response)) break;
        pending.erase(0, total);
        continue;
      }
    }
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DESCRIPTION_FILE REPLY_FILE [PORT]\n", argv[0]);
    return 2;
  }
  std::string description = ReadFile(argv[1]);
  const std::string reply = ReadFile(argv[2]);
  const int port = argc > 3 ? std::atoi(argv[3]) : 0;

  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      ::listen(listener, 64) ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length)) {
    std::fprintf(stderr, "fixed reply server: cannot listen on 127.0.0.1:%d: %s\n", port,
                 std::strerror(errno));
    return 1;
  }
  const std::string base_url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  constexpr std::string_view kPlaceholder = "@BASE_URL@";
  for (std::size_t at = description.find(kPlaceholder); at != std::string::npos;
       at = description.find(kPlaceholder, at + base_url.size()))
    description.replace(at, kPlaceholder.size(), base_url);
  // Both live until the process ends; the serving threads are detached.
  const auto* get_response = new std::string(Response(description));
  const auto* post_response = new std::string(Response(reply));

  std::signal(SIGPIPE, SIG_IGN);
  std::printf("%s\n", base_url.c_str());
  std::fflush(stdout);
  for (;;) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::perror("fixed reply server: accept");
      return 1;
    }
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::thread(Serve, fd, get_response, post_response).detach();
  }
}
