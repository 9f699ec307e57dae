// What the library's messages show of text from outside: cut at 512 characters, and
// never the password of a URL; and libxml2 that never prints on its own.
#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "consulta/echoed_value.h"
#include "consulta/errors.h"
#include "http/http_client.h"
#include "rest/rest_reply_reader.h"
#include "scripted_service.h"
#include "soap/reply_decoder.h"
#include "thrown_message.h"
#include "xml/xml_reader.h"

namespace consulta {
namespace {

const std::string kCut = std::string(512, 'x') + "...";

TEST(EchoedUrl, ThePasswordOfAUrlIsNeverShown) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://user:pass@host/path", "https://user:***@host/path"},
      {"http://user:p:a@ss@host:8080/x?y=1", "http://user:***@host:8080/x?y=1"},
      {"https://user@host/", "https://user@host/"},
      {"https://host/a@b:c", "https://host/a@b:c"},  // an "@" after the host is no user
      {"https://host:443/", "https://host:443/"},
      {"not a url user:pass@host", "not a url user:pass@host"},
  };
  for (const auto& c : cases) EXPECT_EQ(EchoedUrl(c.url), c.shown) << c.url;
  EXPECT_EQ(EchoedUrl("http://u:secret@h/" + std::string(1000, 'x')),
            "http://u:***@h/" + std::string(512 - 15, 'x') + "...");
}

TEST(Echoes, TextFromAPeerIsCutInEveryMessage) {
  const std::string huge(100'000, 'x');
  ReplyDecoder decoder;
  EXPECT_EQ(testing::ThrownMessage([&] { decoder.DecodeReply(testing::FaultReply(huge), ""); }),
            kCut);

  EXPECT_EQ(rest::ErrorMessage(400, "Bad Request", R"({"msgs":[")" + huge + R"("]})"),
            kCut + " (HTTP 400)");
  EXPECT_EQ(rest::ErrorMessage(502, huge, ""), kCut + " (HTTP 502)");

  const std::string status = testing::ThrownMessage(
      [&] { CheckReplyStatus(404, huge, "http://user:secret@host/" + huge); });
  EXPECT_EQ(status.rfind(kCut + " (404) - 'http://user:***@host/xxx", 0), 0u)
      << status.substr(0, 600);
  EXPECT_LT(status.size(), 1100u);
}

// An allocator that fails every request once armed, as when memory runs out.
std::atomic<bool> failing{false};
void* FailingMalloc(std::size_t size) { return failing ? nullptr : std::malloc(size); }
void* FailingRealloc(void* block, std::size_t size) {
  return failing ? nullptr : std::realloc(block, size);
}
char* FailingStrdup(const char* text) {
  if (failing) return nullptr;
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  return copy ? std::strcpy(copy, text) : nullptr;
}

TEST(Echoes, LibxmlRunningOutOfMemoryPrintsNothingAndFailsTheRead) {
  // On a thread of its own, as a batch's worker parses.
  std::string error_output;
  std::thread worker([&] {
    xmlFreeFunc saved_free;
    xmlMallocFunc saved_malloc;
    xmlReallocFunc saved_realloc;
    xmlStrdupFunc saved_strdup;
    xmlMemGet(&saved_free, &saved_malloc, &saved_realloc, &saved_strdup);
    xmlMemSetup(std::free, FailingMalloc, FailingRealloc, FailingStrdup);
    std::string document = "<a>";
    for (int i = 0; i < 2000; ++i) document += "<b c='" + std::to_string(i) + "'>text</b>";
    document += "</a>";
    for (const bool fail : {false, true}) {
      ::testing::internal::CaptureStderr();
      failing = fail;
      bool read = false;
      try {
        xml::ParseDocument(document);
        read = true;
      } catch (const Exception&) {
      }
      failing = false;
      error_output += ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(read, !fail);
    }
    xmlMemSetup(saved_free, saved_malloc, saved_realloc, saved_strdup);
  });
  worker.join();
  EXPECT_EQ(error_output, "");
}

}  // namespace
}  // namespace consulta
