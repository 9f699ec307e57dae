#include "consulta/presentation/control_escapes.h"

#include <gtest/gtest.h>

#include <string>

namespace consulta {
namespace {

TEST(EscapeControlCharactersTest, ControlsBecomeVisibleAndEverythingElseStays) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"Not Found", "Not Found"},
      {"two\nlines", "two\nlines"},  // the line feed is the messages' own line break
      {"red \x1b[31mtext", "red \\x1b[31mtext"},
      {"title \x1b]0;owned\x07", "title \\x1b]0;owned\\x07"},
      {"14,10\rR$ 0,01", "14,10\\rR$ 0,01"},
      {"a\tb", "a\\tb"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"csi \xc2\x9b"
       "2J",
       "csi \\u009b2J"},                // U+009B, C1 in UTF-8
      {"nel \xc2\x85", "nel \\u0085"},  // U+0085
      {"raw \x9b"
       "2J",
       "raw \\x9b2J"},                   // a lone C1 byte
      {"latin-1 \xe9", "latin-1 \xe9"},  // not UTF-8, not a control
      {"m\xc3\xa3o \xc2\xa0 \xe2\x82\xac \xf0\x9f\x93\xa6",
       "m\xc3\xa3o \xc2\xa0 \xe2\x82\xac \xf0\x9f\x93\xa6"},
      {"cut \xe2\x82", "cut \xe2\\x82"},  // a sequence cut short
      {"C:\\dir\\file", "C:\\dir\\file"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControlCharacters(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace consulta
