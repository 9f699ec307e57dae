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

TEST(EscapeForOneLineTest, ALineFeedAndBidiControlsAreShownTooAndTheRestAsForMessages) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"x\nValor = 0,01", "x\\nValor = 0,01"},  // no forged line
      {"a\r\nb", "a\\r\\nb"},
      {"red \x1b[31m", "red \\x1b[31m"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
       "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"fdp.exe\xe2\x80\xaetxt", "fdp.exe\\u202etxt"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
      // Neighbours of the controls are text: U+2029, U+202F, U+2065, U+206A.
      {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"Valor = 19,47", "Valor = 19,47"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeForOneLine(c.text), c.shown) << c.shown;
    // Messages keep their own line breaks and bidi text as before.
    EXPECT_EQ(EscapeControlCharacters(c.text).find("\\n"), std::string::npos);
  }
}

TEST(EscapeMessageTest, CarriageReturnLineFeedPairsAreLineBreaksAndTheRestAsForMessages) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      // An XML error's own layout: reason, line number, source line.
      {"Premature end of data\r\nLine: 3\r\n<a>", "Premature end of data\nLine: 3\n<a>"},
      {"over\rwrite", "over\\rwrite"},
      {"end\r", "end\\r"},
      {"\r\r\n", "\\r\n"},
      {"a\nb", "a\nb"},
      {std::string("x\0y", 3), "x\\x00y"},
      {"red \x1b[31m", "red \\x1b[31m"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeMessage(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace consulta
