// The limit for any client of the service on one connection: a bare libcurl loop that
// posts the same request bytes with the same headers over one kept-alive connection and
// keeps each reply's body, with no SOAP work at all. One warm-up call opens the
// connection; then CALLS calls are measured together (MeasuredCalls, which
// bench/run also counts instructions in under callgrind).
//
// Usage: consulta_curl_loop ENDPOINT SOAP_ACTION REQUEST_FILE CALLS
// Prints: calls=N cpu_per_call_us=C wall_per_call_us=W connections=K (opened by the measured
//   calls: 0 when the warm-up's connection served them all)
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "cpu_clock.h"

namespace {

size_t Keep(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

bool Call(CURL* handle, std::string& body) {
  body.clear();
  long status = 0;
  return curl_easy_perform(handle) == CURLE_OK &&
         curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
}

// Counts in `connections` the connections the calls opened (none while the first one
// stays open).
[[gnu::noinline]] bool MeasuredCalls(CURL* handle, std::string& body, int calls,
                                     long& connections) {
  for (int i = 0; i < calls; ++i) {
    if (!Call(handle, body) || body.empty()) return false;
    long opened = 0;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &opened);
    connections += opened;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s ENDPOINT SOAP_ACTION REQUEST_FILE CALLS\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[3], std::ios::binary);
  const std::string request((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  const int calls = std::atoi(argv[4]);
  if (!file || request.empty() || calls <= 0) {
    std::fprintf(stderr, "curl loop: cannot read %s, or no calls\n", argv[3]);
    return 2;
  }

  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* handle = curl_easy_init();
  const std::string action = std::string("SOAPAction: \"") + argv[2] + "\"";
  curl_slist* headers = curl_slist_append(nullptr, action.c_str());
  headers = curl_slist_append(headers, "Content-Type: text/xml");
  headers = curl_slist_append(headers, "Accept:");
  headers = curl_slist_append(headers, "Expect:");
  std::string body;
  curl_easy_setopt(handle, CURLOPT_URL, argv[1]);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Keep);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);

  if (!Call(handle, body)) {
    std::fprintf(stderr, "curl loop: the warm-up call failed\n");
    return 1;
  }
  const consulta::bench::CpuClock clock;
  long connections = 0;
  const bool ok = MeasuredCalls(handle, body, calls, connections);
  const consulta::bench::CpuClock::Reading spent = clock.Elapsed();
  if (!ok) {
    std::fprintf(stderr, "curl loop: a call failed\n");
    return 1;
  }
  std::printf("calls=%d cpu_per_call_us=%.2f wall_per_call_us=%.2f connections=%ld\n", calls,
              spent.cpu_seconds * 1e6 / calls, spent.wall_seconds * 1e6 / calls, connections);
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
  curl_global_cleanup();
  return 0;
}
