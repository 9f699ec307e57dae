// Fuzz target: the simulator's requests, two readings of each input.
//   - The SOAP endpoint, from the request reader to the answer. The input is the SOAPAction
//     line, then the body. The answer is a 200 result or a 500 fault, and the client's reply
//     decoder reads it as such: a result for a 200, the fault for a 500.
//   - The server's routing, SOAP and REST routes alike, as a connection hands a request
//     over once read. The input is a request without its carriage returns: the request line
//     ("METHOD TARGET"; a line without a blank is a GET of that target), header lines up to an
//     empty line, then the body. The same request is routed again with its path stretched
//     past 64 KiB (its last character repeated), as no connection lets through, so that the
//     route matching meets paths of any length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "consulta/contract.h"
#include "consulta/errors.h"
#include "consulta/installation_settings.h"
#include "consulta/registry.h"
#include "fuzz_input.h"
#include "sim_server.h"
#include "soap/reply_decoder.h"
#include "soap_endpoint.h"

namespace {

using consulta::sim::HttpRequest;
using consulta::sim::HttpResponse;

void CheckSoapEndpoint(const uint8_t* data, size_t size) {
  static consulta::ReplyDecoder decoder;
  // The first line is the SOAPAction (the same split as a boundary line).
  const auto input = consulta::fuzz::SplitBoundary(data, size);
  const consulta::sim::HttpAnswer answer =
      consulta::sim::AnswerSoapPost(input.body, input.boundary);
  if (answer.status != 200 && answer.status != 500) std::abort();
  if (answer.body.empty()) std::abort();
  if (answer.status == 200) {
    // A result answers an operation of the contract.
    const size_t open = answer.body.find("Response xmlns");
    const size_t start = answer.body.rfind('<', open);
    if (open == std::string_view::npos || start == std::string_view::npos) std::abort();
    if (consulta::FindOperation(
            std::string_view(answer.body).substr(start + 1, open - start - 1)) == nullptr)
      std::abort();
  }
  try {
    auto result = decoder.DecodeReply(answer.body, "");
    if (answer.status != 200 || !result) std::abort();
  } catch (const consulta::ERemotableException&) {
    if (answer.status != 500) std::abort();
  }
}

// The next line of `text` (without its line feed), taken off it.
std::string_view TakeLine(std::string_view& text) {
  const size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

HttpRequest ReadRequest(std::string_view input) {
  const std::string_view line = TakeLine(input);
  const size_t blank = line.find(' ');
  HttpRequest request =
      blank == std::string_view::npos
          ? consulta::sim::ReadTarget("GET", line)
          : consulta::sim::ReadTarget(std::string(line.substr(0, blank)), line.substr(blank + 1));
  for (std::string_view header = TakeLine(input); !header.empty(); header = TakeLine(input)) {
    const size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = header.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.emplace_back(header.substr(0, colon), value);
  }
  request.body = input;
  return request;
}

void CheckRouted(const consulta::sim::SimServer& server, HttpRequest request) {
  const HttpResponse response = server.Answer(std::move(request));
  if (response.status < 200 || response.status > 599) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  consulta::RegisterCalcPrecoPrazoContract(consulta::InstallationServiceNamespace());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Routes and handlers as the program has them; never started, no socket is opened.
  static const consulta::sim::SimServer server{consulta::sim::ServerOptions{}};
  CheckSoapEndpoint(data, size);
  HttpRequest request = ReadRequest(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckRouted(server, request);
  const char last = request.path.empty() ? 'x' : request.path.back();
  request.path.append(64 * 1024 + size % 4096, last);
  CheckRouted(server, std::move(request));
  return 0;
}
