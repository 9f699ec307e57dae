/*
 * Tests how ReplyDecoder, ReadReplyTree and ReadPlainReply turn SOAP 1.1 reply text into a
 * cResultado of cServico records, into a null result, or into a typed Exception. Helpers wrap a
 * body fragment in a full envelope, and a table of Case rows runs through two parametrized tests:
 * one decodes each body, plain or multipart, on one decoder, and one gives each plain body to both
 * readers and checks that they agree. ExpectOutcomeOf compares outcomes by turning each record
 * into a name-to-text map filled with defaults, and by mapping a thrown exception to a Kind by its
 * exact type. Separate tests cover fault and parse-error details, state kept across replies and
 * threads, shared references, deep nesting and recorded replies read from the fixtures directory.
 */
#include "soap/reply_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <variant>
#include <vector>

#include "consulta/errors.h"
#include "soap/reply_stream_reader.h"
#include "soap/reply_tree_reader.h"

namespace consulta {
namespace {

// ---------------------------------------------------------------------------
// Reply text helpers.

constexpr char kSoap11[] = "http://schemas.xmlsoap.org/soap/envelope/";

std::string Envelope(const std::string& children) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">" +
         children + "</soap:Envelope>";
}

// Wraps `content` in soap:Body. An empty `content` gives an empty Body, which is distinct from
// Envelope(""), an envelope with no Body at all.
std::string Body(const std::string& content) {
  return Envelope("<soap:Body>" + content + "</soap:Body>");
}

// A success reply whose result element holds `content`.
std::string Result(const std::string& content) {
  // The response and result elements sit in a default namespace. The cases show that the decoder
  // picks the result element by its position and name, not by this namespace.
  return Body("<CalcPrecoPrazoResponse xmlns=\"http://tempuri.org/\"><CalcPrecoPrazoResult>" +
              content + "</CalcPrecoPrazoResult></CalcPrecoPrazoResponse>");
}

// A reply with a document type declaration after its XML declaration.
std::string WithDoctype(const std::string& doctype, std::string reply) {
  // Inserts the declaration just after the first "?>", which Envelope places at the end of its XML
  // declaration, so the DOCTYPE comes before the document element.
  return reply.insert(reply.find("?>") + 2, doctype);
}

// A success reply whose result holds one Servicos element with `items` as its children.
std::string Servicos(const std::string& items) {
  return Result("<Servicos>" + items + "</Servicos>");
}

// One record element. The cases show that records of other names are read the same way.
std::string Servico(const std::string& fields) { return "<cServico>" + fields + "</cServico>"; }

// ---------------------------------------------------------------------------
// Expected outcomes.

// Expected fields of one record by name; a field left out keeps its initial value.
using Fields = std::map<std::string, std::string>;

// The expected records in order. An empty `items` means a result that exists but holds no records,
// which differs from NullResult.
struct Records {
  std::vector<Fields> items;
};
// Expects decoding to return a null pointer without throwing.
struct NullResult {};
// One value per exception type that KindOf can tell apart. General covers every other type,
// including the base Exception.
enum class Kind { Parse, DomConvert, Remotable, XmlDoc, Convert, General };
// Expects a throw of the exception type given by `kind`, whose Message() equals `message` exactly,
// including any "\r\n" line breaks.
struct Error {
  Kind kind;
  std::string message;
};
using Outcome = std::variant<Records, NullResult, Error>;

// Flattens a record into field name to text, so a single map comparison checks every field at once
// and a failure prints all of them.
Fields AllFields(const cServico& s) {
  // Codigo is numeric, so it is stored as its decimal text: a record read from "04014" appears as
  // "4014". The text fields come from the kServicoTextFields table through its member pointers.
  Fields fields{{std::string(kCodigoField), std::to_string(s.Codigo)}};
  // emplace keeps an existing key, so if a text field shared Codigo's name, the Codigo entry would
  // stay.
  for (const ServicoTextField& field : kServicoTextFields)
    fields.emplace(std::string(field.name), s.*field.member);
  return fields;
}

// Gives the full field map a record should have, so that an expected row lists only the fields the
// reply sets.
Fields WithDefaults(const Fields& expected) {
  // Starts from a default-constructed cServico, so any field the row leaves out must keep its
  // initial value. A decoder that wrote a stray field would then fail the comparison.
  Fields all = AllFields(cServico{});
  for (const auto& [name, value] : expected) {
    // Catches a misspelled field name in the table. The name is still inserted, so the record
    // comparison fails as well.
    EXPECT_TRUE(all.count(name)) << "no field " << name;
    all[name] = value;
  }
  return all;
}

// Maps a thrown exception to its Kind for comparison with the expected row.
Kind KindOf(const Exception& e) {
  // The checks test type equality, not derivation, so a subclass of a listed type falls through to
  // General.
  const std::type_info& type = typeid(e);
  if (type == typeid(EDOMParseError)) return Kind::Parse;
  if (type == typeid(ESOAPDomConvertError)) return Kind::DomConvert;
  if (type == typeid(ERemotableException)) return Kind::Remotable;
  if (type == typeid(EXMLDocError)) return Kind::XmlDoc;
  if (type == typeid(EConvertError)) return Kind::Convert;
  return Kind::General;
}

// The outcome of `decode` (a reading of one reply) against the expected one.
void ExpectOutcomeOf(const std::function<std::unique_ptr<cResultado>()>& decode,
                     const Outcome& expected) {
  // Only exceptions derived from Exception are caught below. Any other exception leaves this
  // helper and gtest reports it as an error of the test.
  std::unique_ptr<cResultado> result;
  try {
    result = decode();
  } catch (const Exception& e) {
    // A throw is a failure unless the row expects an Error. The ASSERT returns from this helper
    // only, so the calling test goes on.
    const Error* error = std::get_if<Error>(&expected);
    // Prints the message of an unexpected exception so the failing row can be told from the
    // output.
    ASSERT_NE(error, nullptr) << "unexpected error: " << e.what();
    EXPECT_EQ(KindOf(e), error->kind) << typeid(e).name() << ": " << e.what();
    EXPECT_EQ(e.Message(), error->message);
    return;
  }
  // decode returned normally, so a row that expected an Error fails here without inspecting the
  // result.
  if (const Error* error = std::get_if<Error>(&expected)) {
    ADD_FAILURE() << "expected the error \"" << error->message << "\"";
  } else if (std::holds_alternative<NullResult>(expected)) {
    // NullResult rows accept only a null pointer, so an empty but non-null result fails here.
    EXPECT_EQ(result, nullptr);
  } else {
    ASSERT_NE(result, nullptr);
    const auto& items = std::get<Records>(expected).items;
    // The sizes are compared first, so the loop below never indexes past either vector.
    ASSERT_EQ(result->Servicos.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      ASSERT_NE(result->Servicos[i], nullptr);
      // Compares the complete field map of each record, so an unexpected non-default field fails
      // as much as a missing one.
      EXPECT_EQ(AllFields(*result->Servicos[i]), WithDefaults(items[i])) << "record " << i;
    }
  }
}

// An empty `boundary` passes the body as a single document. A non-empty one makes the decoder
// split the body into parts first, as the multipart rows show.
void ExpectOutcome(ReplyDecoder& decoder, const std::string& body, const std::string& boundary,
                   const Outcome& expected) {
  ExpectOutcomeOf([&] { return decoder.DecodeReply(body, boundary); }, expected);
}

// Both readers of an envelope: the tree reader gives every envelope its expected
// outcome; the one-pass reader, when it takes the envelope, gives the same.
void ExpectBothReadersGive(const std::string& envelope, const Outcome& expected) {
  {
    // Labels any failure inside this block with the reader that produced it.
    SCOPED_TRACE("tree reader");
    ExpectOutcomeOf([&] { return ReadReplyTree(envelope); }, expected);
  }
  // An empty optional from ReadPlainReply means the one-pass reader declined the reply. A filled
  // one holds its result, which may be null.
  std::optional<std::unique_ptr<cResultado>> plain;
  // The one-pass reader must never throw. Its result is compared as a value that cannot throw, so
  // for every row that expects an Error, the one-pass reader has to decline rather than return
  // anything.
  ASSERT_NO_THROW(plain = ReadPlainReply(envelope));
  // A declined reply is left to the tree reader alone, which was already checked above.
  if (!plain) return;
  SCOPED_TRACE("one-pass reader");
  // Moves the result out of the optional. ExpectOutcomeOf calls the lambda only once.
  ExpectOutcomeOf([&] { return std::move(*plain); }, expected);
}

// One row of the table. `name` serves both as the gtest parameter name and as the key looked up in
// kPlainReplies, so the two must match exactly.
struct Case {
  const char* name;
  std::string body;
  Outcome expected;
  // Rows written with three values leave this empty, so only rows that give a boundary are decoded
  // as multipart.
  std::string boundary = {};
};

// Builds the Convert error message for a Codigo text. For example, InvalidInteger("x") gives "'x'
// is not a valid integer value", and "" gives "'' is not a valid integer value".
std::string InvalidInteger(const std::string& text) {
  return "'" + text + "' is not a valid integer value";
}

// Builds the message for an unhandled header entry. The text says "set to true" even when the
// attribute value is "1", as the MustUnderstandOneAfterTheBody row expects.
std::string MustUnderstand(const std::string& name) {
  return "Soap header " + name + " with attribute 'mustUnderstand' set to true was not handled";
}

// The rows append "<namespace>:<local name> found". An element with no namespace leaves the part
// before the colon empty, as in ":Envelope found".
const std::string kDocumentElementExpected =
    std::string("DocumentElement ") + kSoap11 + ":Envelope expected, ";

// Builds a two-part body. The envelope is in the first part, and the second part holds text that
// looks like an envelope and must not be read. The closing delimiter is the boundary followed by
// "--".
std::string Multipart(const std::string& boundary, const std::string& envelope) {
  return "--" + boundary +
         "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-ID: <envelope>\r\n\r\n" + envelope +
         "\r\n--" + boundary +
         "\r\nContent-Type: application/octet-stream\r\nContent-ID: <a1>\r\n\r\n"
         "<soap:Envelope>not read</soap:Envelope>\r\n--" +
         boundary + "--\r\n";
}

// Two records that several rows reuse, so one fragment can be checked both as records and as
// content that is skipped.
const std::string kTwoItems = Servico("<Codigo>40010</Codigo><Valor>26,00</Valor>") +
                              Servico("<Codigo>41106</Codigo><Valor>18,30</Valor>");

// Rows are grouped by topic. Some are worked examples of conversion rules: "$FF" is expected as
// 255, "04014" as 4014, and "2147483648", one above the largest 32-bit signed value, as a Convert
// error. Leading spaces before Codigo are accepted, but a trailing space is not.
std::vector<Case> Cases() {
  // The cases show that a failing record anywhere stops the whole reply with an error rather than
  // yielding the records read before it, and that only the first element inside Body is read.
  return {
      // --- Records and fields.
      {"TwoRecordsFromAChildOfAnyName",
       Body("<R xmlns=\"urn:x\"><AnyName><Servicos>" + kTwoItems + "</Servicos></AnyName></R>"),
       Records{
           {{{"Codigo", "40010"}, {"Valor", "26,00"}}, {{"Codigo", "41106"}, {"Valor", "18,30"}}}}},
      {"FieldsInAnyOrderAndWithAnyPrefix",
       Servicos(Servico("<p:obsFim xmlns:p=\"urn:p\">fim</p:obsFim><q:Valor xmlns:q=\"urn:q\">1,00"
                        "</q:Valor><Codigo>7</Codigo><soap:Erro>0</soap:Erro>")),
       Records{{{{"Codigo", "7"}, {"Valor", "1,00"}, {"obsFim", "fim"}, {"Erro", "0"}}}}},
      {"NamesDifferingInCaseAreNotRead",
       Servicos(Servico("<codigo>5</codigo><VALOR>9</VALOR><obsfim>x</obsfim>")), Records{{{}}}},
      {"FirstOfTwoValorAndUnknownElementsIgnored",
       Servicos(Servico("<Extra>e</Extra><Valor>first</Valor><Valor>second</Valor>"
                        "<DataMaxEntrega>31/07/2017</DataMaxEntrega>")),
       Records{{{{"Valor", "first"}}}}},
      {"ItemsOfOtherNamesAreRecordsAndCommentsAddNone",
       Servicos("<item><Codigo>1</Codigo></item><!-- between -->"
                "<x:other xmlns:x=\"urn:x\"><Codigo>2</Codigo></x:other>text"),
       Records{{{{"Codigo", "1"}}, {{"Codigo", "2"}}}}},
      {"EmptyServicos", Servicos(""), Records{}},
      {"EmptyItem", Servicos("<cServico/>"), Records{{{}}}},
      {"ResultElementWithoutChildren", Result(""), Records{}},
      {"NilMarkedElementsReadLikeOthers",
       Servicos(
           "<cServico xsi:nil=\"true\"><Valor xsi:nil=\"true\"/><Erro xsi:nil=\"true\">0</Erro>"
           "</cServico>"),
       Records{{{{"Erro", "0"}}}}},
      {"NilMarkedEmptyCodigoFails", Servicos(Servico("<Codigo xsi:nil=\"true\"/>")),
       Error{Kind::Convert, InvalidInteger("")}},

      // --- Codigo.
      {"CodigoWithLeadingSpaces", Servicos(Servico("<Codigo>  40010</Codigo>")),
       Records{{{{"Codigo", "40010"}}}}},
      {"CodigoWithTrailingSpace", Servicos(Servico("<Codigo>40010 </Codigo>")),
       Error{Kind::Convert, InvalidInteger("40010 ")}},
      {"CodigoEmpty", Servicos(Servico("<Codigo></Codigo>")),
       Error{Kind::Convert, InvalidInteger("")}},
      {"CodigoMissing", Servicos(Servico("<Valor>1</Valor>")), Records{{{{"Valor", "1"}}}}},
      {"CodigoWithLeadingZeroAndHex",
       Servicos(Servico("<Codigo>04014</Codigo>") + Servico("<Codigo>$FF</Codigo>")),
       Records{{{{"Codigo", "4014"}}, {{"Codigo", "255"}}}}},
      {"CodigoOutOfRange", Servicos(Servico("<Codigo>2147483648</Codigo>")),
       Error{Kind::Convert, InvalidInteger("2147483648")}},
      {"CodigoFailureAfterAnEarlierRecord",
       Servicos(Servico("<Codigo>1</Codigo>") + Servico("<Codigo>x</Codigo>")),
       Error{Kind::Convert, InvalidInteger("x")}},

      // --- Value rule.
      {"LongValueInManyPiecesReadWhole",
       Servicos(Servico("<MsgErro>" + std::string(3000, 'a') + "&amp;" + std::string(3000, 'b') +
                        "</MsgErro>")),
       Records{{{{"MsgErro", std::string(3000, 'a') + "&" + std::string(3000, 'b')}}}}},
      {"Latin1ReplyReadAsUtf8",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
           Servicos(Servico("<MsgErro>Servi\xE7o</MsgErro>")).substr(38),
       Records{{{{"MsgErro", "Servi\xC3\xA7o"}}}}},
      {"EntityReferenceOfTheAmpersand", Servicos(Servico("<MsgErro>A &amp; B &lt;C&gt;</MsgErro>")),
       Records{{{{"MsgErro", "A & B <C>"}}}}},
      {"CharacterReferences", Servicos(Servico("<MsgErro>Servi&#231;o &#x2013; ok</MsgErro>")),
       Records{{{{"MsgErro", "Servi\xC3\xA7o \xE2\x80\x93 ok"}}}}},
      {"InternalEntityReadsAsItsReplacementText",
       WithDoctype("<!DOCTYPE soap:Envelope [<!ENTITY ect \"Empresa &amp; Correios\">]>",
                   Servicos(Servico("<obsFim>pela &ect; hoje</obsFim>"))),
       Records{{{{"obsFim", "pela Empresa & Correios hoje"}}}}},
      {"CdataGivesItsCharacterData",
       Servicos(
           Servico("<MsgErro><![CDATA[Prazo <b>n\xC3\xA3o</b> dispon\xC3\xADvel]]></MsgErro>")),
       Records{{{{"MsgErro", "Prazo <b>n\xC3\xA3o</b> dispon\xC3\xADvel"}}}}},
      {"CdataConcatenatedWithNeighbouringText",
       Servicos(Servico("<MsgErro>a <![CDATA[<b>]]> c<![CDATA[]]>d</MsgErro>")),
       Records{{{{"MsgErro", "a <b> cd"}}}}},
      {"SpacesOnlyValueIsEmpty", Servicos(Servico("<Valor>   </Valor><Erro>\r\n\t</Erro>")),
       Records{{{}}}},
      {"TextIsNotTrimmed", Servicos(Servico("<Valor>  1,00 </Valor>")),
       Records{{{{"Valor", "  1,00 "}}}}},
      {"ElementContentGivesItsXmlText",
       Servicos(Servico("<MsgErro>a<b>x</b><!--c--><e/></MsgErro>")),
       Records{{{{"MsgErro", "a<b>x</b><!--c--><e/>"}}}}},

      // --- Result element.
      {"TwoChildrenNeitherResultNorReturn", Body("<R><A><Servicos/></A><B><Servicos/></B></R>"),
       NullResult{}},
      {"TwoChildrenTheSecondNamedReturn",
       Body("<R><A><Servicos>" + kTwoItems + "</Servicos></A><return><Servicos>" +
            Servico("<Codigo>3</Codigo>") + "</Servicos></return></R>"),
       Records{{{{"Codigo", "3"}}}}},
      {"ChildNamedResultInAnyCase",
       Body("<R><A/><x:RESULT xmlns:x=\"urn:x\"><Servicos><i/></Servicos></x:RESULT></R>"),
       Records{{{}}}},
      {"ResponseWithoutElementChild", Body("<R>text</R>"), NullResult{}},
      {"BodyWithoutElementChild", Body("<!-- nothing -->"), NullResult{}},
      {"OnlyTheFirstElementOfTheBodyIsRead",
       Body("<R><Result><Servicos><i/></Servicos></Result></R><soap:Fault/>"), Records{{{}}}},

      // --- Faults.
      {"FaultWithFaultstring",
       Body("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Server was unable to "
            "process request. ---&gt; Object reference not set</faultstring><detail/>"
            "</soap:Fault>"),
       Error{Kind::Remotable,
             "Server was unable to process request. ---> Object reference not set"}},
      {"FaultWithoutFaultstring",
       Body("<soap:Fault><faultcode>soap:Client</faultcode></soap:Fault>"),
       Error{Kind::Remotable, ""}},
      {"FaultstringHoldingAnElement",
       Body("<soap:Fault><faultstring>bad <b>thing</b></faultstring></soap:Fault>"),
       Error{Kind::XmlDoc, "Element does not contain a single text node"}},
      {"FaultcodeHoldingAComment",
       Body("<soap:Fault><faultcode><!--x--></faultcode><faultstring>s</faultstring></soap:Fault>"),
       Error{Kind::XmlDoc, "Element does not contain a single text node"}},
      {"FaultstringInCdataAndLastOccurrenceCounts",
       Body("<soap:Fault><faultstring>first</faultstring><FAULTSTRING><![CDATA[<last>]]>"
            "</FAULTSTRING></soap:Fault>"),
       Error{Kind::Remotable, "<last>"}},
      {"LowerCaseFaultIsASuccessResponse",
       Body("<soap:fault><faultcode>c</faultcode><faultstring>s</faultstring></soap:fault>"),
       NullResult{}},
      {"LowerCaseFaultWithOneChildGivesItsResult",
       Body("<soap:fault><faultstring>s</faultstring></soap:fault>"), Records{}},

      // --- Not XML, not SOAP 1.1.
      {"EmptyBody", "", Error{Kind::Parse, "Document is empty\r\nLine: 1\r\n"}},
      {"PlainTextBody", "Service Unavailable",
       Error{Kind::Parse, "Start tag expected, '<' not found\r\nLine: 1\r\nService Unavailable"}},
      {"HtmlPageNotWellFormed",
       "<html>\n<head><title>Erro</title></head>\n<body><p>Servi\xC3\xA7o indispon\xC3\xADvel<br>"
       "</body>\n</html>",
       Error{Kind::Parse,
             "Opening and ending tag mismatch: br line 3 and body\r\nLine: "
             "3\r\n<body><p>Servi\xC3\xA7o "
             "indispon\xC3\xADvel<br></body>"}},
      {"XhtmlPage", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>",
       Error{Kind::DomConvert,
             kDocumentElementExpected + "http://www.w3.org/1999/xhtml:html found"}},
      {"Soap12Envelope",
       "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body/>"
       "</env:Envelope>",
       Error{Kind::DomConvert,
             kDocumentElementExpected + "http://www.w3.org/2003/05/soap-envelope:Envelope found"}},
      {"EnvelopeWithoutNamespace", "<Envelope><Body/></Envelope>",
       Error{Kind::DomConvert, kDocumentElementExpected + ":Envelope found"}},
      {"UndeclaredPrefix", "<soap:Envelope><soap:Body/></soap:Envelope>",
       Error{Kind::Parse,
             "Namespace prefix soap on Envelope is not defined\r\nLine: 1\r\n<soap:Envelope>"
             "<soap:Body/></soap:Envelo"}},

      // --- Envelope structure.
      {"EmptyEnvelope", Envelope(""), Error{Kind::DomConvert, "Invalid SOAP response"}},
      {"EnvelopeWithWhiteSpaceOnly", Envelope("\r\n  "),
       Error{Kind::DomConvert, "Invalid SOAP response"}},
      {"EnvelopeWithOnlyAHeader",
       Envelope("<soap:Header><h:Info xmlns:h=\"urn:h\"/></soap:Header>"), NullResult{}},
      {"EnvelopeWithOnlyOtherElements", Envelope("<x:Other xmlns:x=\"urn:x\"/>"), NullResult{}},
      {"TwoBodies", Envelope("<soap:Body/><soap:Body><R><Result/></R></soap:Body>"),
       Error{Kind::DomConvert, "Invalid SOAP response"}},
      {"TwoHeaders", Envelope("<soap:Header/><soap:Header/><soap:Body/>"),
       Error{Kind::DomConvert, "Invalid SOAP response"}},
      {"BodyAndHeaderInAnyNamespaceAndOrder",
       Envelope("<b:Body xmlns:b=\"urn:b\"><R><Result><Servicos><i><Codigo>4</Codigo></i>"
                "</Servicos></Result></R></b:Body><Header/>"),
       Records{{{{"Codigo", "4"}}}}},

      // --- Header entries.
      {"MustUnderstandTrueBeforeTheBody",
       Envelope("<soap:Header><h:Auth xmlns:h=\"urn:h\" soap:mustUnderstand=\"true\"/>"
                "</soap:Header><soap:Body><R><Result><Servicos><i><Codigo>x</Codigo></i>"
                "</Servicos></Result></R></soap:Body>"),
       Error{Kind::Remotable, MustUnderstand("Auth")}},
      {"MustUnderstandOneAfterTheBody",
       Envelope("<soap:Body><R><Result/></R></soap:Body><soap:Header><Session "
                "soap:mustUnderstand=\"1\"/></soap:Header>"),
       Error{Kind::Remotable, MustUnderstand("Session")}},
      {"MustUnderstandTrueInAnyCase",
       Envelope("<soap:Header><A soap:mustUnderstand=\"TrUe\"/></soap:Header><soap:Body/>"),
       Error{Kind::Remotable, MustUnderstand("A")}},
      {"MustUnderstandZeroOrFalseOrOtherNamespaceIgnored",
       Envelope("<soap:Header><A soap:mustUnderstand=\"0\"/><B soap:mustUnderstand=\"false\"/>"
                "<C mustUnderstand=\"1\"/><D soap:mustUnderstand=\" 1\"/></soap:Header>"
                "<soap:Body><R><Result><Servicos><i/></Servicos></Result></R></soap:Body>"),
       Records{{{}}}},
      {"HeaderEntryReadThroughItsReference",
       Envelope("<soap:Header><h href=\"#hd\"/></soap:Header><soap:Body/>"
                "<Target id=\"hd\" soap:mustUnderstand=\"1\"/>"),
       Error{Kind::Remotable, MustUnderstand("Target")}},

      // --- References.
      {"ItemReferringToASiblingOfTheResponseElement",
       Body("<R><Result><Servicos><cServico href=\"#s1\"/><cServico><Codigo>2</Codigo></cServico>"
            "</Servicos></Result></R><multiRef id=\"s1\"><Codigo>40010</Codigo><Valor>26,00</Valor>"
            "</multiRef>"),
       Records{{{{"Codigo", "40010"}, {"Valor", "26,00"}}, {{"Codigo", "2"}}}}},
      {"ReferencesToChildrenOfTheResponseElementAndFields",
       Body("<R><Result><Servicos href=\"#arr\"/></Result><a id=\"arr\"><i href=\"#s\"/></a>"
            "<s id=\"s\"><Codigo href=\"#c\"/><Valor href=\"#v\"/></s><c id=\"c\">9</c>"
            "<v id=\"v\"><![CDATA[1,50]]></v></R>"),
       Records{{{{"Codigo", "9"}, {"Valor", "1,50"}}}}},
      {"ChainOfReferences",
       Body("<R><Result><Servicos><i href=\"#a\"/></Servicos></Result></R>"
            "<x id=\"a\" href=\"#b\"/><y id=\"b\"><Codigo>5</Codigo></y>"),
       Records{{{{"Codigo", "5"}}}}},
      {"ReferenceWithoutTargetReadsTheElementItself",
       Body("<R><Result><Servicos><i href=\"#none\"><Codigo>6</Codigo></i><j href=\"other\">"
            "<Codigo>7</Codigo></j></Servicos></Result></R>"),
       Records{{{{"Codigo", "6"}}, {{"Codigo", "7"}}}}},
      {"ReferenceTargetsAreSearchedAmongChildrenOnly",
       Body("<R><Result><Servicos><i href=\"#deep\"><Codigo>1</Codigo></i></Servicos></Result>"
            "<w><z id=\"deep\"><Codigo>2</Codigo></z></w></R>"),
       Records{{{{"Codigo", "1"}}}}},
      {"TheFirstElementWithTheIdAndTheNearestScopeWin",
       Body(
           "<R><Result><Servicos><i href=\"#a\"/></Servicos></Result><a id=\"a\"><Codigo>1</Codigo>"
           "</a><a id=\"a\"><Codigo>2</Codigo></a></R><a id=\"a\"><Codigo>3</Codigo></a>"),
       Records{{{{"Codigo", "1"}}}}},
      {"TwoItemsReferringToOneId",
       Body("<R><Result><Servicos><i href=\"#s\"/><j href=\"#s\"/><s2 id=\"t\" href=\"#s\"/>"
            "</Servicos></Result></R><m id=\"s\"><Codigo>8</Codigo><Valor>v</Valor></m>"),
       Records{{{{"Codigo", "8"}, {"Valor", "v"}},
                {{"Codigo", "8"}, {"Valor", "v"}},
                {{"Codigo", "8"}, {"Valor", "v"}}}}},
      {"AnElementCarryingAnIdAlreadyBuiltGetsThatRecord",
       Body("<R><Result><Servicos><i href=\"#s\"/><j id=\"s\"><Codigo>2</Codigo></j></Servicos>"
            "</Result></R><m id=\"s\"><Codigo>1</Codigo></m>"),
       Records{{{{"Codigo", "1"}}, {{"Codigo", "1"}}}}},
      {"AReferenceToAnIdAlreadyBuiltGetsThatRecordWhereverItsElementIs",
       Body("<R><Result><Servicos><c id=\"a\"><Codigo>1</Codigo></c><c id=\"a\"><Codigo>2</Codigo>"
            "</c><c href=\"#a\"/><d href=\"#a\"><Codigo>4</Codigo></d></Servicos></Result></R>"),
       Records{{{{"Codigo", "1"}}, {{"Codigo", "1"}}, {{"Codigo", "1"}}, {{"Codigo", "1"}}}}},
      {"ElementReferringToItself",
       Body("<R><Result><Servicos><i href=\"#me\"/></Servicos></Result></R>"
            "<m id=\"me\" href=\"#me\"/>"),
       Error{
           Kind::DomConvert,
           "Circular reference: href \"#me\" leads back to an element that is already being read"}},
      {"ReferenceLoopThroughAChain",
       Body("<R><Result><Servicos><i href=\"#a\"/></Servicos></Result></R>"
            "<x id=\"a\" href=\"#b\"/><y id=\"b\" href=\"#a\"/>"),
       Error{
           Kind::DomConvert,
           "Circular reference: href \"#a\" leads back to an element that is already being read"}},
      {"ReferenceBackToTheRecordBeingRead",
       Body("<R><Result><Servicos><i href=\"#s\"/></Servicos></Result></R>"
            "<s id=\"s\"><Valor href=\"#s\"/></s>"),
       Error{
           Kind::DomConvert,
           "Circular reference: href \"#s\" leads back to an element that is already being read"}},
      {"ArrayReferringToItsEnclosingResult",
       Body("<R><Result id=\"r\"><Servicos href=\"#r\"/></Result></R>"),
       Error{
           Kind::DomConvert,
           "Circular reference: href \"#r\" leads back to an element that is already being read"}},

      // --- Multipart.
      {"MultipartReplyIsDecodedFromItsFirstPart",
       Multipart("MIME_boundary", Servicos(Servico("<Codigo>40010</Codigo>"))),
       Records{{{{"Codigo", "40010"}}}}, "MIME_boundary"},
      {"MultipartBoundaryLinesIgnoreCase",
       Multipart("MIME_Boundary", Servicos(Servico("<Codigo>1</Codigo>"))),
       Records{{{{"Codigo", "1"}}}}, "mime_boundary"},
      {"MultipartPartShorterThanItsContentLength",
       "--b\r\nContent-Length: 500\r\n\r\n" + Result("") + "\r\n--b--\r\n",
       Error{Kind::General, "Insufficient data for Content-Length"}, "b"},
      {"MultipartBodyEndingInsideAPart", "--b\r\nContent-Type: text/xml\r\n\r\n" + Result(""),
       Error{Kind::General, "Error reading from Mime Request Stream"}, "b"},
      {"MultipartBodyWithoutTheBoundary", Result(""),
       Error{Kind::General, "Multipart reply holds no boundary line \"--b\""}, "b"},
  };
}

// A parametrized fixture with no state of its own. Each test makes its own decoder.
class ReplyDecoderCaseTest : public ::testing::TestWithParam<Case> {};

// Decodes one row and then a known-good reply on the same decoder, so a row that throws partway
// through must not leave state that spoils the next reply.
TEST_P(ReplyDecoderCaseTest, DecodesToTheExpectedOutcome) {
  ReplyDecoder decoder;
  // Multipart rows reach the decoder with their boundary. Every other row passes an empty
  // boundary.
  ExpectOutcome(decoder, GetParam().body, GetParam().boundary, GetParam().expected);
  // The decoder is ready for the next reply, whatever happened.
  ExpectOutcome(decoder, Servicos(Servico("<Codigo>1</Codigo>")), "", Records{{{{"Codigo", "1"}}}});
}

// The replies of the table that hold elements and text only, as the service writes
// them: these are read in one pass, without a tree.
const std::set<std::string> kPlainReplies = {
    "TwoRecordsFromAChildOfAnyName",
    "FieldsInAnyOrderAndWithAnyPrefix",
    "NamesDifferingInCaseAreNotRead",
    "FirstOfTwoValorAndUnknownElementsIgnored",
    "EmptyServicos",
    "EmptyItem",
    "ResultElementWithoutChildren",
    "NilMarkedElementsReadLikeOthers",
    "CodigoWithLeadingSpaces",
    "CodigoMissing",
    "CodigoWithLeadingZeroAndHex",
    "EntityReferenceOfTheAmpersand",
    "CharacterReferences",
    "SpacesOnlyValueIsEmpty",
    "TextIsNotTrimmed",
    "ResponseWithoutElementChild",
    "LongValueInManyPiecesReadWhole",
    "Latin1ReplyReadAsUtf8",
    "EnvelopeWithOnlyOtherElements",
    "OnlyTheFirstElementOfTheBodyIsRead",
};

// Runs each plain row through both readers. The rows named in kPlainReplies must also be taken by
// the one-pass reader rather than handed to the tree reader.
TEST_P(ReplyDecoderCaseTest, TheOnePassReaderTakesPlainRepliesAndAgreesWithTheTree) {
  const Case& c = GetParam();
  if (!c.boundary.empty()) return;  // multipart bodies are split before either reader
  ExpectBothReadersGive(c.body, c.expected);
  // A name in kPlainReplies that matches no row is never checked, so names here must be copied
  // from the table exactly.
  if (kPlainReplies.count(c.name)) {
    EXPECT_TRUE(ReadPlainReply(c.body)) << "read as a tree";
  }
}

// The rows' CamelCase names become the test names, which gtest requires to be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Replies, ReplyDecoderCaseTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(ReplyDecoderTest, FaultCarriesCodeActorAndDetail) {
  // Checks every part of a fault, not only its message.
  ReplyDecoder decoder;
  std::string reply = Body(
      "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Falha</faultstring>"
      "<faultactor>http://ws.example/calc</faultactor>"
      "<detail><e:Info xmlns:e=\"urn:e\">x &amp; y</e:Info></detail></soap:Fault>");
  // FAIL ends the test if DecodeReply returns. A thrown exception of any type other than
  // ERemotableException leaves the test and is reported by gtest.
  try {
    decoder.DecodeReply(reply, "");
    FAIL() << "no fault raised";
  } catch (const ERemotableException& e) {
    EXPECT_EQ(e.Message(), "Falha");
    EXPECT_EQ(e.FaultCode(), "soap:Server");
    EXPECT_EQ(e.FaultActor(), "http://ws.example/calc");
    // The detail is kept as the XML text of the whole detail element, with the entity still
    // escaped, whereas faultstring is expected unescaped.
    EXPECT_EQ(e.FaultDetail(), "<detail><e:Info xmlns:e=\"urn:e\">x &amp; y</e:Info></detail>");
  }
}

// The envelope has a header entry with mustUnderstand="1" and no Body. The error is still
// expected, whereas the EnvelopeWithOnlyAHeader row without the attribute gives a null result.
TEST(ReplyDecoderTest, MustUnderstandCarriesItsFaultCode) {
  ReplyDecoder decoder;
  try {
    decoder.DecodeReply(Envelope("<soap:Header><A soap:mustUnderstand=\"1\"/></soap:Header>"), "");
    FAIL() << "no error raised";
  } catch (const ERemotableException& e) {
    // An unhandled header reports the fault code "MustUnderstand" and leaves actor and detail
    // empty.
    EXPECT_EQ(e.FaultCode(), "MustUnderstand");
    EXPECT_EQ(e.FaultActor(), "");
    EXPECT_EQ(e.FaultDetail(), "");
  }
}

// Checks the separate parts of a parse error and how its message is put together from them.
TEST(ReplyDecoderTest, ParseErrorCarriesReasonLineAndSource) {
  ReplyDecoder decoder;
  std::string reply = Envelope("\n<soap:Body>\n<R><Result></R>\n</soap:Body>");
  try {
    decoder.DecodeReply(reply, "");
    FAIL() << "no error raised";
  } catch (const EDOMParseError& e) {
    // The reason names the open element, the line it started on, and the end tag that did not
    // match.
    EXPECT_EQ(e.Reason(), "Opening and ending tag mismatch: Result line 3 and R");
    EXPECT_EQ(e.Line(), 3);
    EXPECT_EQ(e.SourceText(), "<R><Result></R>");
    EXPECT_EQ(e.Message(), e.Reason() + "\r\nLine: 3\r\n<R><Result></R>");
  }
}

// A reference map entry must never outlive its reply: a later reply that refers to the
// same id without a target reads its own element.
TEST(ReplyDecoderTest, ReferencesDoNotCarryOverToTheNextReply) {
  // Decodes two replies on one decoder to show that ids met in the first are forgotten before the
  // second.
  ReplyDecoder decoder;
  auto first =
      decoder.DecodeReply(Body("<R><Result><Servicos><i href=\"#s\"/></Servicos></Result></R>"
                               "<s id=\"s\"><Codigo>1</Codigo></s>"),
                          "");
  ASSERT_NE(first, nullptr);
  // Releases the first result before the second decode, so any entry still pointing at its record
  // would point at a released one.
  first.reset();
  // This reply declares id "s" itself. If the first reply's entry for "s" remained, the
  // AnElementCarryingAnIdAlreadyBuiltGetsThatRecord rule would give Codigo 1 instead of 2.
  auto second = decoder.DecodeReply(
      Body("<R><Result><Servicos><i id=\"s\"><Codigo>2</Codigo></i></Servicos></Result></R>"), "");
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->Servicos.size(), 1u);
  // Codigo 2 shows the item was built from its own element.
  EXPECT_EQ(second->Servicos[0]->Codigo, 2);
}

// The one-pass reader keeps its parser from one reply to the next on a thread: nothing
// of a reply (its namespace declarations above all), whether it was read whole or cut
// short, may reach the next, which reads as it would on a thread that read nothing.
TEST(ReplyDecoderTest, NothingOfOneReplyReachesTheNext) {
  // Reads the same reply on a new thread and then after each of several other replies on this
  // thread, and expects the same outcome text every time.
  const std::string undeclared =
      Result("<Servicos><p:i><q:Codigo>1</q:Codigo></p:i></Servicos>");  // p, q unbound
  // Each call makes a new ReplyDecoder, so anything carried over can only come from the per-thread
  // reader state, not from a decoder object.
  auto outcome = [](const std::string& reply) {
    // Records which reader took the reply as well as the result, so a change in the path taken
    // also changes the text compared.
    std::string text = ReadPlainReply(reply) ? "read in one pass; " : "read as a tree; ";
    try {
      const auto result = ReplyDecoder().DecodeReply(reply, "");
      return text + "records: " + std::to_string(result ? result->Servicos.size() : 0);
    } catch (const Exception& e) {
      return text + "error: " + e.Message();
    }
  };
  // The reference outcome from a thread that has read nothing before.
  std::string fresh;
  // join() waits for the thread, so `fresh` is set before it is used below.
  std::thread([&] { fresh = outcome(undeclared); }).join();
  const std::string whole = Body(
      "<R xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><Result><Servicos><p:i><q:Codigo>1</q:Codigo>"
      "</p:i></Servicos></Result></R>");
  // Ends inside q:Codigo with elements still open, so the reading of this reply stops partway.
  const std::string cut = whole.substr(0, whole.find("</q:Codigo>"));
  std::string handed_over = whole;  // to the tree reader, at a reference
  // The reference element comes just before q:Codigo, so the hand-over happens while p and q are
  // bound by the R element.
  handed_over.insert(handed_over.find("<q:Codigo>"), "<q:Ref href=\"#r\"/>");
  // These two assertions make sure the list below covers both paths: a reply the one-pass reader
  // reads whole, and one it hands over partway.
  ASSERT_TRUE(ReadPlainReply(whole));
  ASSERT_FALSE(ReadPlainReply(handed_over));
  // `undeclared` itself comes last, so reading the same failing reply twice in a row is covered
  // too.
  for (const std::string& before : {whole, cut, handed_over, undeclared}) {
    SCOPED_TRACE(before);
    try {
      // Errors from the earlier reply are expected for some entries and ignored here. Only their
      // effect on the next reply is checked.
      ReplyDecoder().DecodeReply(before, "");
    } catch (const Exception&) {
    }
    // If bindings for p and q from `whole` remained, `undeclared` would read as records instead of
    // giving the fresh outcome.
    EXPECT_EQ(outcome(undeclared), fresh);
  }
}

// Items sharing one id get records of their own, each released once with the result.
TEST(ReplyDecoderTest, SharedReferencesYieldSeparateRecords) {
  // Both items refer to one element, yet each must get its own record object.
  ReplyDecoder decoder;
  auto result = decoder.DecodeReply(
      Body("<R><Result><Servicos><i href=\"#s\"/><j href=\"#s\"/></Servicos></Result></R>"
           "<s id=\"s\"><Codigo>1</Codigo></s>"),
      "");
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->Servicos.size(), 2u);
  // Distinct addresses show that the records are two objects, not one pointer held twice.
  EXPECT_NE(result->Servicos[0].get(), result->Servicos[1].get());
  // Changing one record leaves the other at its initial empty Valor, which shows they share no
  // data.
  result->Servicos[0]->Valor = "changed";
  EXPECT_EQ(result->Servicos[1]->Valor, "");
}

// Nesting near the reader's depth limit is read without trouble; beyond it the read fails.
TEST(ReplyDecoderTest, DeeplyNestedValues) {
  // Content of MsgErro that holds elements is kept as its XML text, so deep nesting comes back
  // unchanged.
  ReplyDecoder decoder;
  // nested(2) gives "<n><n>x</n></n>". Depth is the number of n elements around the text.
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += "<n>";
      close += "</n>";
    }
    return open + "x" + close;
  };
  // 240 levels inside the result, record and field elements are expected to be read whole.
  auto result =
      decoder.DecodeReply(Servicos(Servico("<MsgErro>" + nested(240) + "</MsgErro>")), "");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Servicos.at(0)->MsgErro, nested(240));
  // 100000 levels must end in a parse error rather than in deep recursion.
  EXPECT_THROW(
      decoder.DecodeReply(Servicos(Servico("<MsgErro>" + nested(100000) + "</MsgErro>")), ""),
      EDOMParseError);
}

// ---------------------------------------------------------------------------
// Recorded replies of the real service.

std::string ReadFixture(const std::string& name) {
  // CONSULTA_FIXTURES_DIR is set by the build. Binary mode keeps the bytes unchanged, including
  // line endings and encoding.
  std::ifstream in(std::filesystem::path(CONSULTA_FIXTURES_DIR) / name, std::ios::binary);
  // A missing file fails here and gives empty text, which then also fails the outcome check.
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A recorded reply file and its expected outcome. Fields left out of a record keep their initial
// values.
struct FixtureCase {
  const char* file;
  Outcome expected;
};

// The same message appears in both MsgErro and obsFim of one recorded reply.
const std::string kMsg010 =
    "O CEP de destino est\xC3\xA1 temporariamente sem entrega domiciliar. A entrega ser\xC3\xA1 "
    "efetuada na ag\xC3\xAAncia indicada no Aviso de Chegada que ser\xC3\xA1 entregue no "
    "endere\xC3\xA7o do destinat\xC3\xA1rio.";

std::vector<FixtureCase> FixtureCases() {
  // The single record of the reply with additional services.
  const Fields extra = {{"Codigo", "40096"},
                        {"Valor", "96,03"},
                        {"PrazoEntrega", "1"},
                        {"ValorMaoPropria", "5,50"},
                        {"ValorAvisoRecebimento", "4,30"},
                        {"ValorValorDeclarado", "62,48"},
                        {"EntregaDomiciliar", "S"},
                        {"EntregaSabado", "S"},
                        {"Erro", "0"},
                        {"ValorSemAdicionais", "23,75"}};
  // The "reply-soap-" files are full SOAP envelopes with records. The others answer with no
  // envelope, so the expected error names their document element and its namespace, or an empty
  // namespace where there is none.
  return {
      {"reply-soap-olist-2017-04-two-services.xml", Records{{{{"Codigo", "40096"},
                                                              {"Valor", "23,75"},
                                                              {"PrazoEntrega", "1"},
                                                              {"ValorMaoPropria", "0,00"},
                                                              {"ValorAvisoRecebimento", "0,00"},
                                                              {"ValorValorDeclarado", "0,00"},
                                                              {"EntregaDomiciliar", "S"},
                                                              {"EntregaSabado", "S"},
                                                              {"Erro", "0"},
                                                              {"ValorSemAdicionais", "23,75"}},
                                                             {{"Codigo", "41068"},
                                                              {"Valor", "14,10"},
                                                              {"PrazoEntrega", "6"},
                                                              {"ValorMaoPropria", "0,00"},
                                                              {"ValorAvisoRecebimento", "0,00"},
                                                              {"ValorValorDeclarado", "0,00"},
                                                              {"EntregaDomiciliar", "S"},
                                                              {"EntregaSabado", "N"},
                                                              {"Erro", "0"},
                                                              {"ValorSemAdicionais", "14,10"}}}}},
      {"reply-soap-olist-2017-04-extra-services.xml", Records{{extra}}},
      {"reply-soap-olist-2017-04-erro-minus4-peso-excedido.xml",
       Records{{{{"Codigo", "40096"},
                 {"Valor", "0,00"},
                 {"PrazoEntrega", "0"},
                 {"ValorMaoPropria", "0,00"},
                 {"ValorAvisoRecebimento", "0,00"},
                 {"ValorValorDeclarado", "0,00"},
                 {"Erro", "-4"},
                 {"MsgErro", "Peso excedido."},
                 {"ValorSemAdicionais", "0,00"}}}}},
      {"reply-soap-olist-2017-07-calcprazo.xml", Records{{{{"Codigo", "4162"},
                                                           {"PrazoEntrega", "1"},
                                                           {"EntregaDomiciliar", "S"},
                                                           {"EntregaSabado", "S"}}}}},
      {"reply-soap-olist-2017-07-calcprazo-erro-008.xml",
       Records{{{{"Codigo", "4669"},
                 {"PrazoEntrega", "0"},
                 {"Erro", "008"},
                 {"MsgErro", "Servi\xC3\xA7o indispon\xC3\xADvel para o trecho informado."}}}}},
      {"reply-soap-olist-2017-10-erro-010.xml", Records{{{{"Codigo", "40010"},
                                                          {"Valor", "175,05"},
                                                          {"PrazoEntrega", "2"},
                                                          {"ValorMaoPropria", "5,90"},
                                                          {"ValorAvisoRecebimento", "5,00"},
                                                          {"ValorValorDeclarado", "134,25"},
                                                          {"EntregaDomiciliar", "N"},
                                                          {"EntregaSabado", "S"},
                                                          {"Erro", "010"},
                                                          {"MsgErro", kMsg010},
                                                          {"ValorSemAdicionais", "29,90"},
                                                          {"obsFim", kMsg010}}}}},
      {"reply-soap-vnda-2017-two-services-pretty.xml",
       Records{{{{"Codigo", "41106"},
                 {"Valor", "18,30"},
                 {"PrazoEntrega", "6"},
                 {"ValorMaoPropria", "0,00"},
                 {"ValorAvisoRecebimento", "0,00"},
                 {"ValorValorDeclarado", "0,00"},
                 {"EntregaDomiciliar", "S"},
                 {"EntregaSabado", "N"},
                 {"Erro", "0"},
                 {"ValorSemAdicionais", "18,30"}},
                {{"Codigo", "40010"},
                 {"Valor", "26,00"},
                 {"PrazoEntrega", "1"},
                 {"ValorMaoPropria", "0,00"},
                 {"ValorAvisoRecebimento", "0,00"},
                 {"ValorValorDeclarado", "0,00"},
                 {"EntregaDomiciliar", "S"},
                 {"EntregaSabado", "S"},
                 {"Erro", "0"},
                 {"ValorSemAdicionais", "26,00"}}}}},
      // The HTTP GET and plain-XML variants of the service answer without an envelope.
      {"reply-asmxget-minimerkado-ok-4014.xml",
       Error{Kind::DomConvert, kDocumentElementExpected + "http://tempuri.org/:cResultado found"}},
      {"reply-asmxget-minimerkado-erro-011.xml",
       Error{Kind::DomConvert, kDocumentElementExpected + "http://tempuri.org/:cResultado found"}},
      {"reply-asmxget-minimerkado-erro-minus888-erp013.xml",
       Error{Kind::DomConvert, kDocumentElementExpected + "http://tempuri.org/:cResultado found"}},
      {"reply-asmxget-flyingluscas-erro-minus888-so-prazo.xml",
       Error{Kind::DomConvert, kDocumentElementExpected + "http://tempuri.org/:cResultado found"}},
      {"reply-aspx-finoti-erro-011.xml",
       Error{Kind::DomConvert, kDocumentElementExpected + ":Servicos found"}},
      {"reply-aspx-issue-pedroteixeira453-erro-99-max1.xml",
       Error{Kind::DomConvert, kDocumentElementExpected + ":Servicos found"}},
      {"reply-aspx-prodis-2011-fixture-two-services.xml",
       Error{Kind::DomConvert, kDocumentElementExpected + ":Servicos found"}},
      {"reply-aspx-prodis-2011-logged-40010.xml",
       Error{Kind::DomConvert, kDocumentElementExpected + ":Servicos found"}},
      {"reply-aspx-prodis-2011-fragment-erro-99.xml",
       Error{Kind::DomConvert, kDocumentElementExpected + ":cServico found"}},
      {"reply-aspx-prodis-2011-fragment-erro-minus1.xml",
       Error{Kind::DomConvert, kDocumentElementExpected + ":cServico found"}},
  };
}

// One decoder reads every file in turn, which also checks that state does not pass from one
// recorded reply to the next.
TEST(ReplyDecoderTest, RecordedRepliesOfTheRealService) {
  ReplyDecoder decoder;
  // SCOPED_TRACE names the file in any failure.
  for (const FixtureCase& c : FixtureCases()) {
    SCOPED_TRACE(c.file);
    ExpectOutcome(decoder, ReadFixture(c.file), "", c.expected);
  }
}

// The recorded envelopes must all be taken by the one-pass reader, and both readers must give the
// table's outcome.
TEST(ReplyDecoderTest, RecordedRepliesOfTheRealServiceAreReadInOnePass) {
  for (const FixtureCase& c : FixtureCases()) {
    // The other files expect DomConvert errors, which the one-pass reader declines as
    // ExpectBothReadersGive requires, so they are skipped here.
    if (!std::string_view(c.file).starts_with("reply-soap-")) continue;  // the others fail
    SCOPED_TRACE(c.file);
    const std::string envelope = ReadFixture(c.file);
    EXPECT_TRUE(ReadPlainReply(envelope));
    ExpectBothReadersGive(envelope, c.expected);
  }
}

// A recorded envelope inside a multipart body. The body has a preamble before the first boundary
// line, a Content-Length that matches the envelope exactly, and a binary second part that is never
// read.
TEST(ReplyDecoderTest, ARecordedReplyInsideAMultipartBody) {
  ReplyDecoder decoder;
  std::string envelope = ReadFixture("reply-soap-olist-2017-07-calcprazo.xml");
  // The closing delimiter has no line break after it, unlike the one Multipart writes.
  std::string body = "preamble\r\n--Part_0\r\nContent-Type: text/xml\r\nContent-Length: " +
                     std::to_string(envelope.size()) + "\r\n\r\n" + envelope +
                     "\r\n--Part_0\r\nContent-Location: file.bin\r\n\r\n\x01\x02\r\n--Part_0--";
  // The expected record is the one the calcprazo file gives when decoded alone.
  ExpectOutcome(decoder, body, "Part_0",
                Records{{{{"Codigo", "4162"},
                          {"PrazoEntrega", "1"},
                          {"EntregaDomiciliar", "S"},
                          {"EntregaSabado", "S"}}}});
}

}  // namespace
}  // namespace consulta
