#include "xml/xml_reader.h"
#include "xml/xml_limits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "consulta/errors.h"
#include "test_server.h"

namespace consulta::xml {
namespace {

std::string Repeat(std::string_view text, int count) {
  std::string out;
  out.reserve(text.size() * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

std::string Nested(int depth) { return Repeat("<a>", depth) + Repeat("</a>", depth); }

// The kinds and contents of a node's children, e.g. "text:x cdata:y elem:b".
std::string Children(Node node) {
  std::string out;
  for (Node child = node.FirstChild(); child; child = child.NextSibling()) {
    if (!out.empty()) out += ' ';
    switch (child.Kind()) {
      case NodeKind::Text:
        out += "text:" + std::string(child.Content());
        break;
      case NodeKind::CData:
        out += "cdata:" + std::string(child.Content());
        break;
      case NodeKind::Comment:
        out += "comment:" + std::string(child.Content());
        break;
      case NodeKind::Element:
        out += "elem:" + std::string(child.LocalName());
        break;
      default:
        out += "other";
        break;
    }
  }
  return out;
}

EDOMParseError ParseFailure(const std::string& bytes) {
  try {
    ParseDocument(bytes);
  } catch (const EDOMParseError& e) {
    return e;
  }
  ADD_FAILURE() << "parsed without error";
  return EDOMParseError("", "", 0, "");
}

// ---------------------------------------------------------------------------

struct EncodingCase {
  const char* name;
  std::string bytes;
  std::string text;  // the document element's text, as UTF-8
};

TEST(XmlReaderTest, EncodingFromByteOrderMarkOrDeclaration) {
  const std::vector<EncodingCase> cases = {
      {"no declaration: UTF-8", "<r>a\xC3\xA7\xC3\xA3o</r>", "a\xC3\xA7\xC3\xA3o"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF<r>\xC3\xA7</r>", "\xC3\xA7"},
      {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>a\xE7\xE3o</r>",
       "a\xC3\xA7\xC3\xA3o"},
      {"windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x93x\x94</r>",
       "\xE2\x80\x9Cx\xE2\x80\x9D"},
      {"UTF-16LE byte-order mark", std::string("\xFF\xFE<\0r\0>\0\xE7\0<\0/\0r\0>\0", 18),
       "\xC3\xA7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = ParseDocument(c.bytes);
    EXPECT_EQ(Children(doc.Root()), "text:" + c.text);
  }
}

TEST(XmlReaderTest, WhiteSpaceOnlyTextIsDroppedAndOtherTextKeptWhole) {
  Document doc =
      ParseDocument("<r>\r\n  <a> x </a>\n\t<b><![CDATA[ ]]></b><c>\n</c>  <!-- k -->\n</r>");
  const Node r = doc.Root();
  EXPECT_EQ(Children(r), "elem:a elem:b elem:c comment: k ");
  EXPECT_EQ(Children(r.FirstElementChild()), "text: x ");
  EXPECT_EQ(Children(r.FirstElementChild().NextElementSibling()), "cdata: ");
  EXPECT_EQ(Children(r.FirstElementChild().NextElementSibling().NextElementSibling()), "");
}

TEST(XmlReaderTest, NamespacesAndAttributes) {
  Document doc = ParseDocument(
      "<s:E xmlns:s=\"urn:s\" xmlns=\"urn:d\" id=\"1\" s:id=\"2\" href=\"a&amp;b\"><F/></s:E>");
  const Node e = doc.Root();
  EXPECT_EQ(e.LocalName(), "E");
  EXPECT_EQ(e.NamespaceUri(), "urn:s");
  EXPECT_EQ(e.FirstElementChild().NamespaceUri(), "urn:d");
  EXPECT_EQ(e.Attribute("id"), "1");
  EXPECT_EQ(e.AttributeNs("urn:s", "id"), "2");
  EXPECT_EQ(e.Attribute("href"), "a&b");
  EXPECT_EQ(e.Attribute("missing"), std::nullopt);
  EXPECT_EQ(e.AttributeNs("urn:other", "id"), std::nullopt);
  // A namespace name that is no valid URI is still a namespace name.
  EXPECT_EQ(ParseDocument("<r xmlns=\"urn:a&lt;b\"/>").Root().NamespaceUri(), "urn:a<b");
}

TEST(XmlReaderTest, AmpersandsInNamespaceNamesReadAsWritten) {
  // Found by the request builder's round trip: "&amp;" in a namespace name read back as
  // "&#38;amp;".
  Document doc = ParseDocument(
      "<r xmlns=\"urn:a&amp;b\" xmlns:p=\"urn:&#38;&#x26;&amp;#38;\"><p:s p:a=\"1\"/></r>");
  const Node r = doc.Root();
  EXPECT_EQ(r.NamespaceUri(), "urn:a&b");
  EXPECT_EQ(r.FirstElementChild().NamespaceUri(), "urn:&&&#38;");
  EXPECT_EQ(r.FirstElementChild().AttributeNs("urn:&&&#38;", "a"), "1");
}

TEST(XmlReaderTest, DefaultAttributesOfTheInternalSubsetAreNotAdded) {
  Document doc = ParseDocument("<!DOCTYPE r [<!ATTLIST r href CDATA \"#x\">]><r/>");
  EXPECT_EQ(doc.Root().Attribute("href"), std::nullopt);
}

TEST(XmlReaderTest, InternalEntitiesReadAsTheirReplacementText) {
  Document doc = ParseDocument(
      "<!DOCTYPE r [<!ENTITY e \"E&#65;\"><!ENTITY f \"&e;-&e;\"><!ENTITY m \"<b>&e;</b>\">"
      "<!ENTITY empty \"\">]>"
      "<r a=\"x&f;y\"><t>1 &f; 2&empty;</t><u>[&m;]</u><v>&empty;</v><w> &e; </w></r>");
  const Node r = doc.Root();
  EXPECT_EQ(r.Attribute("a"), "xEA-EAy");
  const Node t = r.FirstElementChild();
  EXPECT_EQ(Children(t), "text:1 EA-EA 2");
  const Node u = t.NextElementSibling();
  EXPECT_EQ(Children(u), "text:[ elem:b text:]");
  EXPECT_EQ(Children(u.FirstElementChild()), "text:EA");
  EXPECT_EQ(u.XmlText(), "<u>[<b>EA</b>]</u>");
  EXPECT_EQ(Children(u.NextElementSibling()), "");
  EXPECT_EQ(Children(u.NextElementSibling().NextElementSibling()), "text: EA ");
}

TEST(XmlReaderTest, XmlTextOfNodes) {
  Document doc =
      ParseDocument("<r><a k=\"v\">x &amp; &lt;y&gt;</a><b/><![CDATA[<c>]]><!--d--></r>");
  const Node r = doc.Root();
  EXPECT_EQ(r.FirstElementChild().XmlText(), "<a k=\"v\">x &amp; &lt;y&gt;</a>");
  EXPECT_EQ(r.ChildrenXmlText(), "<a k=\"v\">x &amp; &lt;y&gt;</a><b/><![CDATA[<c>]]><!--d-->");
}

TEST(XmlReaderTest, HandlesWalkTheTreeAndANullHandleAnswersEmpty) {
  Document doc = ParseDocument(
      "<p:r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><a xmlns=\"urn:d\">x<b>y</b>z</a></p:r>");
  const Node r = doc.Root();
  const Node a = r.FirstElementChild();
  EXPECT_EQ(r.Parent().Kind(), NodeKind::Document);
  EXPECT_FALSE(r.Parent().Parent());
  EXPECT_EQ(a.Parent(), r);
  EXPECT_EQ(a.FirstChild().Kind(), NodeKind::Text);
  EXPECT_EQ(a.TextContent(), "xyz");
  // Only declarations on the element itself count, and only prefixed ones.
  EXPECT_EQ(r.DeclaredNamespace("q"), "urn:q");
  EXPECT_EQ(r.DeclaredNamespace("z"), std::nullopt);
  EXPECT_EQ(a.DeclaredNamespace("p"), std::nullopt);
  EXPECT_EQ(a.DeclaredNamespace(""), std::nullopt);

  const Node none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Kind(), NodeKind::Other);
  EXPECT_EQ(none.LocalName(), "");
  EXPECT_EQ(none.NamespaceUri(), "");
  EXPECT_FALSE(none.FirstChild());
  EXPECT_FALSE(none.FirstElementChild());
  EXPECT_FALSE(none.Parent());
  EXPECT_EQ(none.Attribute("id"), std::nullopt);
  EXPECT_EQ(none.XmlText(), "");
  EXPECT_EQ(none.TextContent(), "");
}

// ---------------------------------------------------------------------------
// Parse errors.

struct ErrorCase {
  const char* name;
  std::string bytes;
  std::string reason;
  int line;
  std::string source;
};

TEST(XmlReaderTest, ParseErrorsGiveReasonLineAndSourceText) {
  const std::vector<ErrorCase> cases = {
      {"empty", "", "Document is empty", 1, ""},
      {"plain text", "Bad Gateway", "Start tag expected, '<' not found", 1, "Bad Gateway"},
      {"mismatch on line 3, CR LF line ends", "<a>\r\n<b>\r\n</a>",
       "Opening and ending tag mismatch: b line 2 and a", 3, "</a>"},
      {"source cut at 40 characters", "<r>\n<x>" + Repeat("\xC3\xA7", 50) + "</y>\n</r>",
       "Opening and ending tag mismatch: x line 2 and y", 2, "<x>" + Repeat("\xC3\xA7", 37)},
      {"Latin-1 source line as UTF-8",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\xE7</x>",
       "Opening and ending tag mismatch: r line 2 and x", 2, "<r>\xC3\xA7</x>"},
      {"UTF-16 source line as UTF-8", std::string("\xFE\xFF\0<\0r\0>\0\n\0\xE7\0<\0/\0x\0>", 20),
       "Opening and ending tag mismatch: r line 1 and x", 2, "\xC3\xA7</x>"},
      {"undeclared prefix", "<p:r/>", "Namespace prefix p on r is not defined", 1, "<p:r/>"},
      {"undeclared entity", "<r>&nbsp;</r>", "Entity 'nbsp' not defined", 1, "<r>&nbsp;</r>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EDOMParseError e = ParseFailure(c.bytes);
    EXPECT_EQ(e.Reason(), c.reason);
    EXPECT_EQ(e.Line(), c.line);
    EXPECT_EQ(e.SourceText(), c.source);
    EXPECT_EQ(e.Message(), c.reason + "\r\nLine: " + std::to_string(c.line) + "\r\n" + c.source);
  }
}

// ---------------------------------------------------------------------------
// Hostile documents.

std::string Laughs(int levels) {
  std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
  for (int i = 1; i <= levels; ++i)
    doc += "<!ENTITY lol" + std::to_string(i) + " \"" +
           Repeat("&lol" + std::to_string(i - 1) + ";", 10) + "\">";
  return doc + "]><lolz>&lol" + std::to_string(levels) + ";</lolz>";
}

TEST(XmlReaderTest, BillionLaughsEndsInAParseError) {
  EDOMParseError e = ParseFailure(Laughs(9));
  EXPECT_EQ(e.Reason(), "Detected an entity reference loop");
}

// Whatever the amplification, a document either reads within the allowance or fails.
TEST(XmlReaderTest, EntityAmplificationIsBounded) {
  for (int levels = 1; levels <= 9; ++levels) {
    SCOPED_TRACE(levels);
    std::string doc = Laughs(levels);
    try {
      Document parsed = ParseDocument(doc);
      EXPECT_LE(parsed.Root().XmlText().size(), (size_t{1} << 20) + 10 * doc.size());
    } catch (const EDOMParseError&) {
    }
  }
  // One large entity used many times: libxml2 builds it once, the reader's copies stop.
  std::string quadratic = "<!DOCTYPE l [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><l>" +
                          Repeat("&big;", 200) + "</l>";
  EDOMParseError e = ParseFailure(quadratic);
  EXPECT_EQ(e.Reason(), "Expansion of entity 'big' exceeds the size allowed");
  EXPECT_EQ(e.Line(), 1);
  // The same in an attribute value.
  std::string in_attribute = "<!DOCTYPE l [<!ENTITY big \"" + std::string(100000, 'x') +
                             "\">]><l a=\"" + Repeat("&big;", 200) + "\"/>";
  EXPECT_EQ(ParseFailure(in_attribute).Reason(),
            "Expansion of entity 'big' exceeds the size allowed");
}

// `text` (ASCII) as UTF-16 code units of that byte order.
std::string Utf16(std::string_view text, bool big_endian) {
  std::string out;
  for (char c : text) {
    out += big_endian ? '\0' : c;
    out += big_endian ? c : '\0';
  }
  return out;
}

// " a0=\"v\" a1=\"v\" ...": `count` attributes.
std::string Attributes(int count, std::string_view value = "v") {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += " a" + std::to_string(i) + "=\"" + std::string(value) + "\"";
  return out;
}

TEST(XmlReaderTest, AttributesOfOneElementAreCountedBeforeParsingInEveryEncodingRead) {
  const std::string too_many = "Too many attributes on one element: more than 256";
  const std::string declaration = "<?xml version=\"1.0\"?>";
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;  // empty: the document reads
  };
  const std::vector<Case> cases = {
      {"256 attributes", "<r" + Attributes(256) + "/>", ""},
      {"257 attributes", "<r" + Attributes(257) + "/>", too_many},
      {"257 attributes on a later line", "<r>\n<s" + Attributes(257) + "/></r>", too_many},
      {"257 namespace declarations",
       "<r" +
           [] {
             std::string out;
             for (int i = 0; i < 257; ++i) out += " xmlns:p" + std::to_string(i) + "=\"urn:x\"";
             return out;
           }() +
           "/>",
       too_many},
      {"values holding '>' and quotes", "<r" + Attributes(257, ">'>") + "/>", too_many},
      {"blanks and line breaks around '='",
       "<r" + Repeat(" a = \n\t'v'", 1) +
           [] {
             std::string out;
             for (int i = 0; i < 257; ++i) out += " b" + std::to_string(i) + " =\r\n \"v\"";
             return out;
           }() +
           "/>",
       too_many},
      {"after a malformed attribute", "<r x" + Attributes(257) + "/>", too_many},
      {"in an entity's value", "<!DOCTYPE r [<!ENTITY e \"<s" + Attributes(257, "") + "/>\">]><r/>",
       too_many},
      {"declared defaults",
       "<!DOCTYPE r [<!ATTLIST r" +
           [] {
             std::string out;
             for (int i = 0; i < 257; ++i) out += " d" + std::to_string(i) + " CDATA \"v\"";
             return out;
           }() +
           ">]><r/>",
       "Too many attribute defaults: more than 256"},
      {"UTF-16LE with its mark", "\xFF\xFE" + Utf16("<r" + Attributes(257) + "/>", false),
       too_many},
      {"UTF-16BE with its mark", "\xFE\xFF" + Utf16("<r" + Attributes(257) + "/>", true), too_many},
      {"UTF-16LE without a mark", Utf16(declaration + "<r" + Attributes(257) + "/>", false),
       too_many},
      {"UTF-16BE without a mark", Utf16(declaration + "<r" + Attributes(257) + "/>", true),
       too_many},
      {"'=' and quotes in text", "<r>" + Repeat("a=\"b\" ", 300) + "</r>", ""},
      // Encodings in which the markup's characters are not the bytes counted.
      {"UTF-7 declared", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r/>",
       "Unsupported encoding UTF-7"},
      {"EBCDIC", "\x4C\x6F\xA7\x94",
       "Unsupported encoding: only UTF-8, UTF-16 and single-byte "
       "encodings are read"},
      {"UCS-4", std::string("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16),
       "Unsupported encoding: only UTF-8, UTF-16 and single-byte encodings are read"},
      {"UTF-16LE naming UTF-16BE",
       "\xFF\xFE" + Utf16("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><r/>", false),
       "Unsupported encoding UTF-16BE"},
      {"UTF-16 naming UTF-16",
       "\xFF\xFE" + Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", false), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reason.empty()) {
      EXPECT_NO_THROW(ParseDocument(c.bytes));
    } else {
      EDOMParseError e = ParseFailure(c.bytes);
      EXPECT_EQ(e.Reason(), c.reason);
      EXPECT_EQ(e.Line(), c.name == std::string("257 attributes on a later line") ? 2 : 1);
    }
  }
}

TEST(XmlReaderTest, TreeNodesAreBoundedByTheDocumentsSize) {
  // A small document has an allowance of its own, whatever its markup.
  EXPECT_NO_THROW(ParseDocument("<r>" + Repeat("<a/>", 8000) + "</r>"));
  auto too_many = [](const std::string& bytes) {
    return "Too many nodes for the document's size: more than " +
           std::to_string(kNodeAllowance + bytes.size() / kBytesPerNode);
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool by_entity;         // the copies of an entity's nodes exceed the budget
    std::string line_text;  // of the line where the budget ran out, 40 characters at most
  };
  const std::vector<Case> cases = {
      {"elements", "<r>" + Repeat("<a/>", 100000) + "</r>", false,
       ("<r>" + Repeat("<a/>", 10)).substr(0, 40)},
      {"elements on lines of their own", "<r>\n" + Repeat("<a/>\n", 100000) + "</r>", false,
       "<a/>"},
      {"attributes", "<r>" + Repeat("<a" + Attributes(10, "") + "/>", 10000) + "</r>", false,
       ("<r><a" + Attributes(10, "")).substr(0, 40)},
      {"copies of an entity's elements",
       "<!DOCTYPE r [<!ENTITY e \"" + Repeat("<a/>", 100) + "\">]>\n<r>" + Repeat("&e;", 1000) +
           "</r>",
       true, ("<r>" + Repeat("&e;", 20)).substr(0, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EDOMParseError e = ParseFailure(c.bytes);
    EXPECT_EQ(e.Reason(), c.by_entity ? "Expansion of entity 'e' exceeds the nodes allowed"
                                      : too_many(c.bytes));
    EXPECT_EQ(e.SourceText(), c.line_text);
  }
}

TEST(XmlReaderTest, DeepNestingIsCappedWithoutExhaustingTheStack) {
  Document doc = ParseDocument(Nested(257));
  EXPECT_EQ(doc.Root().XmlText(), Repeat("<a>", 256) + "<a/>" + Repeat("</a>", 256));
  EXPECT_EQ(ParseFailure(Nested(258)).Reason(),
            "Excessive depth in document: 256 use XML_PARSE_HUGE option");
  EXPECT_EQ(ParseFailure(Nested(1000000)).Line(), 1);
  // Entity content cannot take the tree deeper than the parser would.
  std::string via_entity = "<!DOCTYPE r [<!ENTITY e \"" + Nested(200) + "\">]>" +
                           Repeat("<r>", 200) + "&e;" + Repeat("</r>", 200);
  EXPECT_EQ(ParseFailure(via_entity).Reason(),
            "Excessive depth in document: 256 levels below the document element after entity "
            "expansion");
}

class LocalFile {
 public:
  LocalFile(const std::string& name, const std::string& content)
      : path_(std::filesystem::temp_directory_path() /
              (name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()))) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~LocalFile() { std::filesystem::remove(path_); }
  std::string url() const { return "file://" + path_.generic_string(); }
  std::string path() const { return path_.generic_string(); }

 private:
  std::filesystem::path path_;
};

TEST(XmlReaderTest, ExternalEntitiesAndDocumentTypesAreNeverRead) {
  LocalFile secret("consulta-xml-secret", "TOP-SECRET");
  LocalFile dtd("consulta-xml-dtd", "<!ENTITY leak \"TOP-SECRET\">");
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"external general entity, URL",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret.url() + "\">]><r>&x;</r>",
       "Entity 'x' is external and is not read"},
      {"external general entity, path",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret.path() + "\">]><r a=\"1\">&x;</r>",
       "Entity 'x' is external and is not read"},
      {"external document type", "<!DOCTYPE r SYSTEM \"" + dtd.url() + "\"><r>&leak;</r>",
       "Entity 'leak' not defined"},
      {"external parameter entity",
       "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtd.url() + "\"> %p;]><r>&leak;</r>",
       "Entity 'leak' not defined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EDOMParseError e = ParseFailure(c.bytes);
    EXPECT_EQ(e.Reason(), c.reason);
    EXPECT_EQ(std::string(e.what()).find("TOP-SECRET"), std::string::npos);
  }
  // Declared but unused external entities and an XInclude element change nothing.
  Document doc =
      ParseDocument("<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret.url() +
                    "\">]>"
                    "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" +
                    secret.url() + "\" parse=\"text\"/></r>");
  EXPECT_EQ(Children(doc.Root()), "elem:include");
}

TEST(XmlReaderTest, NothingIsFetchedFromTheNetwork) {
  testing::TestServer server;
  std::atomic<int> requests{0};
  server.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("<!ENTITY leak \"fetched\">", "application/xml-dtd");
  });
  server.Start();
  const std::string url = server.url("/x.dtd");
  for (const std::string& bytes : {
           "<!DOCTYPE r SYSTEM \"" + url + "\"><r/>",
           "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><r/>",
           "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + "\">]><r>&x;</r>",
       }) {
    try {
      ParseDocument(bytes);
    } catch (const EDOMParseError&) {
    }
  }
  EXPECT_EQ(requests.load(), 0);
}

}  // namespace
}  // namespace consulta::xml
