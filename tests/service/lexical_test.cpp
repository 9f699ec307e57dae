#include "consulta/lexical.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "consulta/errors.h"

namespace consulta {
namespace {

struct DoubleCase {
  double value;
  const char* written;
};

TEST(LexicalTest, DoublesTakeTheFifteenDigitGeneralForm) {
  const double inf = std::numeric_limits<double>::infinity();
  const DoubleCase cases[] = {
      {80, "80"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-2.5, "-2.5"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1E-5"},
      {1.25e-7, "1.25E-7"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {1.2345678901234568e17, "1.23456789012346E17"},
      {-0.0, "0"},
      {0.0, "0"},
      {std::nan(""), "NaN"},
      {inf, "INF"},
      {-inf, "-INF"},
      // Around the edges of the procedure.
      {0.5, "0.5"},
      {0.001, "0.001"},        // E = -2
      {0.000999, "0.000999"},  // E = -3, still positional
      {123456.789, "123456.789"},
      {-79, "-79"},
      {1e16, "1E16"},
      {-1.5e20, "-1.5E20"},
      {1234567890123456.0, "1.23456789012346E15"},  // sixteen digits
      {0.99999999999999989, "1"},                   // fifteen nines carried over
      {9.9999999999999995e-5, "0.0001"},            // carry moves into positional range
      {999999999999999.5, "1E15"},                  // carry leaves the positional range
      {1e-300, "1E-300"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {0.1 + 0.2, "0.3"},
      {100.25, "100.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteDouble(c.value), c.written) << c.written;
}

TEST(LexicalTest, DoublesRoundTwiceFirstToEighteenDigitsThenToFifteen) {
  // 2.421072493769445 is 2.42107249376944499985... exactly: to eighteen digits it is
  // 2.42107249376944500, whose sixteenth digit 5 then rounds up, although a single
  // rounding to fifteen digits would give ...944.
  EXPECT_EQ(WriteDouble(2.421072493769445), "2.42107249376945");
  EXPECT_EQ(WriteDouble(-7.123857119660995), "-7.123857119661");
  // A sixteenth digit of 4 not raised by the first rounding truncates.
  EXPECT_EQ(WriteDouble(1.0000000000000044), "1");
}

// A numpunct that uses a decimal comma, as a regional setting of the user would.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(LexicalTest, DoublesUseAPointWhateverTheLocale) {
  std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  std::string c_previous = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* name : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "de_DE.utf8"})
    if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
  EXPECT_EQ(WriteDouble(0.5), "0.5");
  EXPECT_EQ(WriteDouble(1234.25), "1234.25");
  EXPECT_EQ(WriteDouble(1.25e-7), "1.25E-7");
  EXPECT_EQ(WriteInt32(1234567), "1234567");
  std::setlocale(LC_NUMERIC, c_previous.c_str());
  std::locale::global(previous);
}

TEST(LexicalTest, Int32sAreWrittenAsPlainDecimal) {
  EXPECT_EQ(WriteInt32(1), "1");
  EXPECT_EQ(WriteInt32(0), "0");
  EXPECT_EQ(WriteInt32(-5), "-5");
  EXPECT_EQ(WriteInt32(std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(WriteInt32(std::numeric_limits<int32_t>::max()), "2147483647");
}

struct ReadCase {
  const char* text;
  int32_t value;
};

TEST(LexicalTest, Int32sAreReadInDecimalAndHex) {
  const ReadCase cases[] = {
      {"40010", 40010},
      {" 40010", 40010},
      {"   -7", -7},
      {"+12", 12},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"00000000000000000000042", 42},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"$1F", 31},
      {"x1f", 31},
      {"X1F", 31},
      {"0x1F", 31},
      {"0XaB", 171},
      {"-$10", -16},
      {"+0x10", 16},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},  // 32 bits taken as a signed value
      {"$80000000", std::numeric_limits<int32_t>::min()},
      {"-$FFFFFFFF", 1},      // the minus negates the signed value
      {"$000000000FF", 255},  // leading zeros do not count against 32 bits
      {" $0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadInt32(c.text), c.value) << c.text;
}

TEST(LexicalTest, MalformedInt32sFailWithTheTextAsReceived) {
  const char* cases[] = {
      "",
      " ",
      "40010 ",
      "4 0",
      "+",
      "-",
      "+-1",
      "--1",
      "- 1",
      "1.0",
      "1,0",
      "1e3",
      "abc",
      "$",
      "0x",
      "x",
      "$G",
      "0x-1",
      "$100000000",
      "2147483648",
      "-2147483649",
      "99999999999999999999",
      "\t1",
      "1\n",
      "0$1",
      "$ 1",
      "\xC2\xB9",
  };
  for (const char* text : cases) {
    try {
      ReadInt32(text);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), std::string("'") + text + "' is not a valid integer value");
    }
  }
}

// The lenient reading: what the strict one accepts reads the same, and a text it refuses
// reads as far as a number goes.
TEST(LexicalTest, LeadingInt32ReadsAsFarAsTheNumberGoes) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {" 40010", 40010},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-$FFFFFFFF", 1},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"$", 0},
      {"abc", 0},
      {"\t1", 0},
      {"12a", 12},
      {"-5 ", -5},
      {"1F", 1},
      {"0x1fg", 31},
      {"2147483648", 214748364},  // stops before the digit that leaves the range
      {"-2147483649", -214748364},
      {"$123456789", 0x12345678},  // eight hex digits at most
      {"$000000000FF", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadLeadingInt32(c.text), c.value) << c.text;
}

TEST(LexicalTest, EscapingReplacesMarkupCharacters) {
  EXPECT_EQ(XmlEscapeText("Tom & Jerry <b>"), "Tom &amp; Jerry &lt;b&gt;");
  EXPECT_EQ(XmlEscapeText("a]]>b"), "a]]&gt;b");
  EXPECT_EQ(XmlEscapeText("&amp;"), "&amp;amp;");
  EXPECT_EQ(XmlEscapeText("\"quoted\" 'single'"), "\"quoted\" 'single'");
  EXPECT_EQ(XmlEscapeText("S\xC3\xA3o Jos\xC3\xA9"), "S\xC3\xA3o Jos\xC3\xA9");
  EXPECT_EQ(XmlEscapeText(""), "");
  // Tab and line feed stand for themselves; a carriage return would be read as a line feed.
  EXPECT_EQ(XmlEscapeText("a\tb\nc\rd\r\n"), "a\tb\nc&#13;d&#13;\n");
  std::string attribute;
  AppendXmlEscapedAttribute(attribute, "urn:\"x\"&<y>\t\n\r");
  EXPECT_EQ(attribute, "urn:&quot;x&quot;&amp;&lt;y&gt;&#9;&#10;&#13;");
}

// Every character XML 1.0 allows passes; a byte that is not one, or not UTF-8, fails
// with its position.
TEST(LexicalTest, EscapingRefusesWhatXmlCannotCarry) {
  for (const std::string& text : {std::string("\x20\x7F"), std::string("\xC2\x80\xC2\x85\xDF\xBF"),
                                  std::string("\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD"),
                                  std::string("\xF0\x90\x80\x80\xF4\x8F\xBF\xBF")})
    EXPECT_EQ(XmlEscapeText(text), text);

  struct Case {
    std::string text;
    std::size_t byte;
  };
  for (const Case& c : std::initializer_list<Case>{
           {std::string("\0", 1), 1},
           {"a\x01", 2},
           {"ab\x1F", 3},
           {"\x80", 1},                  // continuation byte without a lead
           {"\xC0\xAF", 1},              // overlong "/"
           {"x\xC3", 2},                 // cut short
           {"\xE2\x82", 1},              // cut short
           {"\xED\xA0\x80", 1},          // surrogate half
           {"\xEF\xBF\xBE", 1},          // U+FFFE
           {"\xF4\x90\x80\x80", 1},      // beyond U+10FFFF
           {"\xF8\x88\x80\x80\x80", 1},  // five-byte form
           {"<&>\xFF", 4},
       }) {
    try {
      XmlEscapeText(c.text, "sCepOrigem");
      ADD_FAILURE() << "escaped a text with byte " << c.byte << " unusable";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), "Value of sCepOrigem cannot be sent: byte " +
                                     std::to_string(c.byte) + " is not a character XML can carry");
    }
  }
}

TEST(LexicalTest, CarryableTextReplacesWhatXmlCannotCarry) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string carryable;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"S\xC3\xA3o <&> \t\r\n", "S\xC3\xA3o <&> \t\r\n"},
           {std::string("a\0b", 3), "a" + replacement + "b"},
           {"\x1B[2J", replacement + "[2J"},
           {"x\xC3", "x" + replacement},
           {"\xE2\x82", replacement + replacement},
           {"\xEF\xBF\xBE!", replacement + replacement + replacement + "!"},
       }) {
    EXPECT_EQ(XmlCarryableText(c.text), c.carryable);
    EXPECT_NO_THROW(XmlEscapeText(XmlCarryableText(c.text)));
  }
}

}  // namespace
}  // namespace consulta
