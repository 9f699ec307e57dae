// The one reading of a URL's authority behind the password-free echo of a URL and the
// host a back end's label names.
#include "consulta/url_authority.h"

#include <gtest/gtest.h>

#include <string>

namespace consulta {
namespace {

TEST(UrlAuthority, TheHostFollowsTheLastAtSignBeforeThePath) {
  const struct {
    const char* url;
    const char* host;  // the text from `host` to `end`
    bool user_info;
  } cases[] = {
      {"https://user:pass@host:8080/path", "host:8080", true},
      {"http://user:p:a@ss@host/x?y=1", "host", true},  // the last "@" of the authority
      {"http://@host", "host", true},                   // an empty user is still one
      {"https://host/a@b:c", "host", false},            // an "@" after the host is no user
      {"https://host?q=a@b", "host", false},
      {"https://u@h#x@y", "h", true},
      {"a@b://host", "host", false},  // nor is one before the "://"
      {"https://", "", false},
      {"HTTP://Host:1", "Host:1", false},
  };
  for (const auto& c : cases) {
    const std::string url = c.url;
    const auto authority = FindUrlAuthority(url);
    ASSERT_TRUE(authority) << url;
    EXPECT_EQ(url.substr(authority->host, authority->end - authority->host), c.host) << url;
    EXPECT_EQ(authority->HasUserInfo(), c.user_info) << url;
  }
  EXPECT_FALSE(FindUrlAuthority("user:pass@host/path"));
  EXPECT_FALSE(FindUrlAuthority(""));
}

}  // namespace
}  // namespace consulta
