/*
 * Checks SplitMultipart, which divides a multipart reply body at its boundary lines into an
 * envelope and attachments, and MultipartBoundary, which takes the boundary parameter from a
 * Content-Type. The first part's content becomes the envelope, and each later part becomes an
 * attachment whose id comes from Content-ID, or from Content-Location when there is no Content-ID.
 * Each SplitCase gives either the expected envelope and attachments or the message of the error
 * expected. SplitCases feeds the cases one at a time to the parameterized MultipartTest, and each
 * instance is named after its case.
 */
#include "http/multipart.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "consulta/errors.h"

namespace consulta {
namespace {

// Holds only the id and content of a split attachment, so the defaulted == lets a whole vector of
// them be checked in one EXPECT_EQ, order and length included.
struct Attachment {
  std::string id;
  std::string content;
  bool operator==(const Attachment&) const = default;
};

// When error holds a value, envelope and attachments stay empty and are not checked; name becomes
// the test instance name, so it may hold only letters, digits and underscores.
struct SplitCase {
  const char* name;
  std::string body;
  std::string boundary;
  // Expected split, or the expected error message.
  std::string envelope;
  std::vector<Attachment> attachments;
  std::optional<std::string> error;
};

std::vector<SplitCase> SplitCases() {
  // Shared by every body that ends before its closing boundary: inside header lines, inside a
  // part, or right after a boundary line.
  const std::string kRead = "Error reading from Mime Request Stream";
  // A Content-Length decides where a part ends even across text that looks like a boundary:
  // "x\r\n--b\r\nyyyy" is 1+2+3+2+4 = 12 bytes. Without a length, the part ends at the line break
  // before the next boundary line, which matches case-insensitively and may have trailing blanks.
  return {
      {"EnvelopeAndTwoAttachments",
       "This is the preamble.\r\n--MIME_b\r\nContent-Type: text/xml\r\nContent-ID: <root>\r\n\r\n"
       "<Envelope/>\r\n--MIME_b\r\nContent-ID: <a1>\r\nContent-Location: ignored\r\n\r\nfirst\r\n"
       "--MIME_b\r\nContent-Location: http://x/y\r\n\r\nsecond\r\n--MIME_b--\r\nepilogue",
       "MIME_b",
       "<Envelope/>",
       {{"<a1>", "first"}, {"http://x/y", "second"}},
       std::nullopt},
      {"BoundaryLinesIgnoreCaseAndPadding",
       "--AbC \t\r\nX-A: 1\r\n\r\nenv\r\n--abc-- \r\n",
       "aBc",
       "env",
       {},
       std::nullopt},
      {"BareLineFeeds",
       "--b\nContent-ID: 1\n\nline1\nline2\n--b\n\nz\n--b--",
       "b",
       "line1\nline2",
       {{"", "z"}},
       std::nullopt},
      {"ContentLengthCountsExactBytesEvenWhenTheyLookLikeABoundary",
       "--b\r\nContent-Length: 12\r\n\r\nx\r\n--b\r\nyyyy\r\n--b\r\ncontent-id: k\r\n\r\n\r\n--b--",
       "b",
       "x\r\n--b\r\nyyyy",
       {{"k", ""}},
       std::nullopt},
      {"FoldedHeaderLine",
       "--b\r\n\r\ne\r\n--b\r\nContent-ID:\r\n <folded>\r\n\tnext\r\n\r\na\r\n--b--",
       "b",
       "e",
       {{"<folded> next", "a"}},
       std::nullopt},
      {"EmptyContentBeforeTheNextBoundary", "--b\r\n\r\n--b--", "b", "", {}, std::nullopt},
      {"BoundaryTextInsideALineIsNotABoundary",
       "--b\r\n\r\nsee --b here\r\n--bx\r\n--b--",
       "b",
       "see --b here\r\n--bx",
       {},
       std::nullopt},

      {"ShorterThanContentLength",
       "--b\r\nContent-Length: 100\r\n\r\nshort\r\n--b--",
       "b",
       "",
       {},
       "Insufficient data for Content-Length"},
      {"EndsInsideAPartWithoutContentLength", "--b\r\n\r\n<Envelope/>", "b", "", {}, kRead},
      {"EndsBeforeTheClosingBoundary",
       "--b\r\n\r\nenv\r\n--b\r\n\r\nattachment",
       "b",
       "",
       {},
       kRead},
      {"EndsInsideTheHeaderLines", "--b\r\nContent-Type: text/xml\r\n", "b", "", {}, kRead},
      {"EndsRightAfterABoundaryLine", "--b", "b", "", {}, kRead},
      {"EndsAfterAPartWithContentLength",
       "--b\r\nContent-Length: 3\r\n\r\nenv",
       "b",
       "",
       {},
       kRead},
      {"NoBoundaryLineAtAll",
       "<Envelope/>",
       "b",
       "",
       {},
       "Multipart reply holds no boundary line \"--b\""},
      {"OnlyAClosingBoundary", "--b--\r\n", "b", "", {}, "Multipart reply holds no part"},
      {"LongerThanContentLength",
       "--b\r\nContent-Length: 2\r\n\r\nenv\r\n--b--",
       "b",
       "",
       {},
       "Multipart part is longer than its Content-Length"},
      {"MalformedContentLength",
       "--b\r\nContent-Length: 1x\r\n\r\nenv\r\n--b--",
       "b",
       "",
       {},
       "Invalid Content-Length in multipart reply: \"1x\""},
      {"HeaderLineWithoutColon",
       "--b\r\nnot a header\r\n\r\nenv\r\n--b--",
       "b",
       "",
       {},
       "Invalid header line in multipart reply: \"not a header\""},
  };
}

class MultipartTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(MultipartTest, SplitsOrFails) {
  const SplitCase& c = GetParam();
  if (c.error) {
    try {
      SplitMultipart(c.body, c.boundary);
      ADD_FAILURE() << "expected \"" << *c.error << "\"";
    } catch (const Exception& e) {
      // When Exception is polymorphic, typeid gives the thrown object's own type, so an error of a
      // class derived from Exception fails this check.
      EXPECT_EQ(typeid(e), typeid(Exception));
      EXPECT_EQ(e.Message(), *c.error);
    }
    return;
  }
  MultipartMessage message = SplitMultipart(c.body, c.boundary);
  EXPECT_EQ(message.envelope, c.envelope);
  std::vector<Attachment> attachments;
  // Copies each attachment into the local Attachment type, so the list can be compared with the
  // expected one.
  for (const auto& a : message.attachments) attachments.push_back({a.id, a.content});
  EXPECT_EQ(attachments, c.attachments);
}

// A failure is reported under the case name, for example
// Bodies/MultipartTest.SplitsOrFails/FoldedHeaderLine.
INSTANTIATE_TEST_SUITE_P(Bodies, MultipartTest, ::testing::ValuesIn(SplitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MultipartBoundaryTest, TakesTheBoundaryOfMultipartRelatedOnly) {
  struct Case {
    const char* content_type;
    const char* boundary;
  };
  // Only multipart/related, matched regardless of case, yields a boundary. Other types and an
  // empty text give an empty boundary. One matching pair of quotes is removed, so ""a"" gives "a",
  // while an unmatched opening quote stays in the boundary.
  for (const Case& c : std::initializer_list<Case>{
           {"multipart/related; boundary=abc; type=text/xml", "abc"},
           {"Multipart/Related; boundary=abc", "abc"},
           // One pair of surrounding quotes is the quoting, not the boundary.
           {"multipart/related; type=text/xml; boundary=\"q-1\"", "q-1"},
           {"multipart/related; boundary=\"abc\"; type=text/xml", "abc"},
           {"multipart/related; boundary=\"\"a\"\"", "\"a\""},
           {"multipart/related; boundary=\"abc", "\"abc"},
           {"multipart/related; boundary=\"", "\""},
           {"multipart/mixed; boundary=abc", ""},
           {"text/xml; boundary=abc", ""},
           {"", ""},
       })
    EXPECT_EQ(MultipartBoundary(c.content_type), c.boundary) << c.content_type;
}

}  // namespace
}  // namespace consulta
