// The simulator's SOAP endpoint without HTTP: replies in the shape of the recorded
// replies of the real service, and client faults for requests it cannot answer.
#include "soap_endpoint.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xml/xml_reader.h"

namespace consulta::sim {
namespace {

using testing::ReadFixture;

// Element local names in document order, leaving out the subtrees named `skip`.
void CollectNames(xml::Node node, std::string_view skip, std::vector<std::string>& out) {
  for (xml::Node child = node.FirstElementChild(); child; child = child.NextElementSibling()) {
    if (child.LocalName() == skip) continue;
    out.emplace_back(child.LocalName());
    CollectNames(child, skip, out);
  }
}

std::vector<std::string> ElementNames(const std::string& document, std::string_view skip = {}) {
  auto doc = xml::ParseDocument(document);
  std::vector<std::string> names;
  const xml::Node root = doc.Root();
  names.emplace_back(root.LocalName());
  CollectNames(root, skip, names);
  return names;
}

// The text content of the first element of that local name, depth first.
xml::Node Find(xml::Node node, std::string_view name) {
  for (xml::Node child = node.FirstElementChild(); child; child = child.NextElementSibling()) {
    if (child.LocalName() == name) return child;
    if (const xml::Node found = Find(child, name)) return found;
  }
  return {};
}

std::string TextOf(xml::Node node, std::string_view name) {
  const xml::Node element = Find(node, name);
  if (!element) return "(absent)";
  return element.TextContent();
}

std::string TextOf(const std::string& document, std::string_view name) {
  auto doc = xml::ParseDocument(document);
  return TextOf(doc.Root(), name);
}

// The request the client library writes for the window's default query.
constexpr std::string_view kDefaultRequest =
    "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
    "<CalcPrecoPrazo xmlns=\"http://tempuri.org/\"><nCdEmpresa></nCdEmpresa><sDsSenha></sDsSenha>"
    "<nCdServico>40010</nCdServico><sCepOrigem>12420010</sCepOrigem>"
    "<sCepDestino>11420010</sCepDestino><nVlPeso>1</nVlPeso><nCdFormato>1</nCdFormato>"
    "<nVlComprimento>80</nVlComprimento><nVlAltura>20</nVlAltura><nVlLargura>15</nVlLargura>"
    "<nVlDiametro>79</nVlDiametro><sCdMaoPropria>N</sCdMaoPropria>"
    "<nVlValorDeclarado>0</nVlValorDeclarado><sCdAvisoRecebimento>N</sCdAvisoRecebimento>"
    "</CalcPrecoPrazo></SOAP-ENV:Body></SOAP-ENV:Envelope>";

TEST(SimSoapEndpoint, ReplyToTheDefaultQueryByteForByte) {
  const HttpAnswer answer =
      AnswerSoapPost(kDefaultRequest, "\"http://tempuri.org/CalcPrecoPrazo\"");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "text/xml; charset=utf-8");
  EXPECT_EQ(answer.body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>"
            "<CalcPrecoPrazoResponse xmlns=\"http://tempuri.org/\"><CalcPrecoPrazoResult>"
            "<Servicos><cServico><Codigo>40010</Codigo><Valor>23,75</Valor>"
            "<PrazoEntrega>1</PrazoEntrega><ValorMaoPropria>0,00</ValorMaoPropria>"
            "<ValorAvisoRecebimento>0,00</ValorAvisoRecebimento>"
            "<ValorValorDeclarado>0,00</ValorValorDeclarado>"
            "<EntregaDomiciliar>S</EntregaDomiciliar><EntregaSabado>S</EntregaSabado>"
            "<Erro>0</Erro><MsgErro /><ValorSemAdicionais>23,75</ValorSemAdicionais><obsFim />"
            "</cServico></Servicos></CalcPrecoPrazoResult></CalcPrecoPrazoResponse>"
            "</soap:Body></soap:Envelope>");
}

// Requests recorded from another client of the real service get replies with the same
// elements, in the same order, as the service's recorded replies (the later field
// DataMaxEntrega aside).
TEST(SimSoapEndpoint, RecordedRequestsGetRepliesShapedLikeTheRecordedOnes) {
  const char* pairs[][2] = {
      {"request-soap-olist-2017-04-two-services.xml", "reply-soap-olist-2017-04-two-services.xml"},
      {"request-soap-olist-2017-04-extra-services.xml",
       "reply-soap-olist-2017-04-extra-services.xml"},
      {"request-soap-olist-2017-04-erro-minus4-peso-excedido.xml",
       "reply-soap-olist-2017-04-erro-minus4-peso-excedido.xml"},
      {"request-soap-olist-2017-10-erro-010.xml", "reply-soap-olist-2017-10-erro-010.xml"},
      {"request-soap-olist-2017-10-erro-011.xml", "reply-soap-olist-2017-10-erro-011.xml"},
      {"request-soap-olist-2017-07-calcprazo.xml", "reply-soap-olist-2017-07-calcprazo.xml"},
      {"request-soap-olist-2017-07-calcprazo-erro-008.xml",
       "reply-soap-olist-2017-07-calcprazo-erro-008.xml"},
  };
  for (const auto& [request, reply] : pairs) {
    const HttpAnswer answer = AnswerSoapPost(ReadFixture(request), "");
    ASSERT_EQ(answer.status, 200) << request << "\n" << answer.body;
    EXPECT_EQ(ElementNames(answer.body), ElementNames(ReadFixture(reply), "DataMaxEntrega"))
        << request;
  }
}

TEST(SimSoapEndpoint, RecordedRequestsAreReadParameterByParameter) {
  // 40010 with own hand, receipt notice and 9000,00 declared, 7.6 kg roll 26 x 16.
  const HttpAnswer answer = AnswerSoapPost(ReadFixture("request-soap-olist-2017-10-erro-010.xml"),
                                           "\"http://tempuri.org/CalcPrecoPrazo\"");
  EXPECT_EQ(TextOf(answer.body, "Codigo"), "40010");
  EXPECT_EQ(TextOf(answer.body, "Erro"), "0");
  EXPECT_EQ(TextOf(answer.body, "ValorSemAdicionais"), "47,55");  // band 2, 8 kg
  EXPECT_EQ(TextOf(answer.body, "ValorMaoPropria"), "5,50");
  EXPECT_EQ(TextOf(answer.body, "ValorAvisoRecebimento"), "4,30");
  EXPECT_EQ(TextOf(answer.body, "ValorValorDeclarado"), "63,00");
  EXPECT_EQ(TextOf(answer.body, "Valor"), "120,35");
}

struct FaultCase {
  const char* what;
  std::string body;
  const char* soap_action;
  const char* fault_text;  // a part of the faultstring
};

std::string PrecoPrazo(std::string_view comprimento, std::string_view formato = "1") {
  std::string body(kDefaultRequest);
  const auto replace = [&body](std::string_view element, std::string_view value) {
    const std::string open = "<" + std::string(element) + ">";
    const auto start = body.find(open) + open.size();
    body.replace(start, body.find('<', start) - start, value);
  };
  replace("nVlComprimento", comprimento);
  replace("nCdFormato", formato);
  return body;
}

std::string WithOperation(std::string_view name, std::string_view ns) {
  std::string body(kDefaultRequest);
  body.replace(body.find("<CalcPrecoPrazo xmlns=\"http://tempuri.org/\">"),
               std::string_view("<CalcPrecoPrazo xmlns=\"http://tempuri.org/\">").size(),
               "<" + std::string(name) + " xmlns=\"" + std::string(ns) + "\">");
  body.replace(body.find("</CalcPrecoPrazo>"), std::string_view("</CalcPrecoPrazo>").size(),
               "</" + std::string(name) + ">");
  return body;
}

TEST(SimSoapEndpoint, RequestsItCannotAnswerGetClientFaults) {
  const FaultCase cases[] = {
      {"empty body", "", "", "SOAP 1.1"},
      {"not XML", "CalcPrecoPrazo 40010", "", "SOAP 1.1"},
      {"XML but no envelope", "<CalcPrecoPrazo xmlns=\"http://tempuri.org/\"/>", "", "SOAP 1.1"},
      {"SOAP 1.2 envelope",
       "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>"
       "<CalcPrazo xmlns=\"http://tempuri.org/\"/></e:Body></e:Envelope>",
       "", "SOAP 1.1"},
      {"unknown operation", WithOperation("CalcFrete", "http://tempuri.org/"), "", "CalcFrete"},
      {"operation in another namespace", WithOperation("CalcPrecoPrazo", "urn:outro"), "",
       "urn:outro"},
      {"length not a number", PrecoPrazo("oitenta"), "", "nVlComprimento"},
      {"length with a decimal comma", PrecoPrazo("80,5"), "", "nVlComprimento"},
      {"length NaN", PrecoPrazo("NaN"), "", "nVlComprimento"},
      {"length infinite", PrecoPrazo("INF"), "", "nVlComprimento"},
      {"markup characters are escaped in the fault", PrecoPrazo("&lt;&amp;&gt;"), "", "'<&>'"},
      {"format not an integer", PrecoPrazo("80", "um"), "", "nCdFormato"},
      {"SOAPAction of another operation", std::string(kDefaultRequest),
       "\"http://tempuri.org/CalcPrazo\"", "SOAPAction"},
      // The fault quotes them with what XML cannot carry replaced (found by fuzzing:
      // the answer was an exception).
      {"control bytes in the request's source line", "<soa\x01\x04p/>", "", "SOAP 1.1"},
      {"control bytes and no UTF-8 in the SOAPAction", std::string(kDefaultRequest),
       "\"urn:\x01\xFF\"", "urn:\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const HttpAnswer answer = AnswerSoapPost(c.body, c.soap_action);
    EXPECT_EQ(answer.status, 500) << c.what;
    EXPECT_EQ(answer.content_type, "text/xml; charset=utf-8") << c.what;
    const auto names = ElementNames(answer.body);
    EXPECT_EQ(names, (std::vector<std::string>{"Envelope", "Body", "Fault", "faultcode",
                                               "faultstring", "detail"}))
        << c.what;
    EXPECT_EQ(TextOf(answer.body, "faultcode"), "soap:Client") << c.what;
    const std::string fault_string = TextOf(answer.body, "faultstring");
    EXPECT_NE(fault_string.find(c.fault_text), std::string::npos) << c.what << ": " << fault_string;
  }
}

TEST(SimSoapEndpoint, NumbersAsTheWireCarriesThem) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"80", 80},
               {"1.5", 1.5},
               {"-2.5", -2.5},
               {"+3", 3},
               {" 4 ", 4},
               {".5", 0.5},
               {"5.", 5},
               {"1E-5", 1e-5},
               {"1.25E-7", 1.25e-7},
               {"1E15", 1e15},
               {"0.0", 0},
               {"", std::nullopt},
               {".", std::nullopt},
               {"1,5", std::nullopt},
               {"NaN", std::nullopt},
               {"INF", std::nullopt},
               {"-INF", std::nullopt},
               {"1E", std::nullopt},
               {"1e400", std::nullopt},
               {"0x10", std::nullopt},
               {"--1", std::nullopt},
               {"1 2", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ReadWireDecimal(c.text), c.value) << c.text;
}

TEST(SimSoapEndpoint, DeadlineOperationsLeaveThePriceFieldsOut) {
  const std::string body =
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
      "<CalcPrazoData xmlns=\"http://tempuri.org/\"><nCdServico>41106,40010</nCdServico>"
      "<sCepOrigem>01310100</sCepOrigem><sCepDestino>90619900</sCepDestino>"
      "<sDtCalculo>16/12/2026</sDtCalculo></CalcPrazoData></s:Body></s:Envelope>";
  const HttpAnswer answer = AnswerSoapPost(body, "http://tempuri.org/CalcPrazoData");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto names = ElementNames(answer.body);
  const std::vector<std::string> record{"cServico",          "Codigo",        "PrazoEntrega",
                                        "EntregaDomiciliar", "EntregaSabado", "Erro",
                                        "MsgErro",           "obsFim"};
  std::vector<std::string> expected{"Envelope", "Body", "CalcPrazoDataResponse",
                                    "CalcPrazoDataResult", "Servicos"};
  expected.insert(expected.end(), record.begin(), record.end());
  expected.insert(expected.end(), record.begin(), record.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(TextOf(answer.body, "PrazoEntrega"), "10");
}

}  // namespace
}  // namespace consulta::sim
