// Fuzz target: the head of an HTTP reply as the transport reads it. The input is cut
// into lines after each line feed and handed over as the HTTP client hands over a
// reply's status line, header lines and trailers. The reader keeps within its bounds
// (header lines of a transfer, reason phrase), and what is read out of the content
// type and the challenges lies within them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/multipart.h"
#include "http/reply_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  consulta::http::ReplyHead head;
  size_t taken = 0;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end == std::string_view::npos ? end : end + 1);
    input.remove_prefix(line.size());
    if (!head.AddLine(line)) {
      if (!head.too_large() || taken + line.size() <= consulta::http::kMaxHeaderBlockBytes)
        std::abort();
      break;
    }
    taken += line.size();
  }
  if (taken > consulta::http::kMaxHeaderBlockBytes) std::abort();
  if (head.reason().size() > consulta::http::kMaxReasonBytes) std::abort();
  const std::string& content_type = head.content_type();
  if (consulta::MultipartBoundary(content_type).size() > content_type.size()) std::abort();
  (void)consulta::http::IsRejectedContentType(content_type);
  for (const std::string& challenge : head.challenges()) {
    (void)consulta::http::ChallengeScheme(challenge);
    if (consulta::http::ChallengeRealm(challenge).size() > challenge.size()) std::abort();
  }
  return 0;
}
