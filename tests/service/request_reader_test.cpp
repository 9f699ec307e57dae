/*
 * Checks ReadSoapRequest, which parses request bytes into a SoapRequest holding the operation
 * name, its namespace and the parameters as ordered name/text pairs; Param returns a pointer to
 * one value, or null when the name is absent. The tests read back what BuildRequest writes, read
 * recorded requests from fixture files, and compare the exact messages for input that is not a
 * SOAP 1.1 request. Malformed XML raises EDOMParseError, while well-formed XML of the wrong shape
 * raises Exception with a message naming what is missing.
 */
#include "consulta/request_reader.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "consulta/errors.h"
#include "soap/request_builder.h"

namespace consulta {
namespace {

using testing::ReadFixture;

using Params = std::vector<std::pair<std::string, std::string>>;

// Every value comes back as text in the builder's lexical form: 20.0 reads as "20", 1e-5 as
// "1E-5", and the escaped characters in the string and in the namespace return unchanged.
TEST(RequestReaderTest, ReadsBackWhatTheBuilderWrites) {
  std::vector<ParamValue> arguments{std::string(),
                                    std::string(),
                                    std::string("40010"),
                                    std::string("12420010"),
                                    std::string("11420010"),
                                    std::string("0,5"),
                                    int32_t{-1},
                                    80.5,
                                    20.0,
                                    15.0,
                                    1e-5,
                                    std::string("a & b <c> ]]> S\xC3\xA3o"),
                                    0.0,
                                    std::string("N")};
  std::string bytes = BuildRequest(*FindOperation("CalcPrecoPrazo"), arguments, "urn:a<b>\"c\"");
  SoapRequest request = ReadSoapRequest(bytes);
  EXPECT_EQ(request.operation, "CalcPrecoPrazo");
  EXPECT_EQ(request.operation_namespace, "urn:a<b>\"c\"");
  EXPECT_EQ(request.params, (Params{{"nCdEmpresa", ""},
                                    {"sDsSenha", ""},
                                    {"nCdServico", "40010"},
                                    {"sCepOrigem", "12420010"},
                                    {"sCepDestino", "11420010"},
                                    {"nVlPeso", "0,5"},
                                    {"nCdFormato", "-1"},
                                    {"nVlComprimento", "80.5"},
                                    {"nVlAltura", "20"},
                                    {"nVlLargura", "15"},
                                    {"nVlDiametro", "1E-5"},
                                    {"sCdMaoPropria", "a & b <c> ]]> S\xC3\xA3o"},
                                    {"nVlValorDeclarado", "0"},
                                    {"sCdAvisoRecebimento", "N"}}));
  // ASSERT stops the test before the dereference if Param finds nothing.
  ASSERT_NE(request.Param("nVlPeso"), nullptr);
  EXPECT_EQ(*request.Param("nVlPeso"), "0,5");
  // sDtCalculo is not among the parameters, so Param gives null rather than an empty string.
  EXPECT_EQ(request.Param("sDtCalculo"), nullptr);
}

// The recorded requests differ from the builder's output in prefixes, Header and quoting, yet
// parameters are still reported by plain name.
TEST(RequestReaderTest, ReadsTheRecordedRequestsOfOtherClients) {
  // Prefixed parameters, a Header before the Body, single-quoted declarations.
  SoapRequest request = ReadSoapRequest(ReadFixture("request-soap-olist-2017-10-erro-010.xml"));
  EXPECT_EQ(request.operation, "CalcPrecoPrazo");
  EXPECT_EQ(request.operation_namespace, "http://tempuri.org/");
  ASSERT_EQ(request.params.size(), 14u);
  EXPECT_EQ(request.params.front(),
            (std::pair<std::string, std::string>{"nCdEmpresa", "08888888"}));
  // Values are kept as written, such as "9000.00", and not reformatted as numbers.
  EXPECT_EQ(*request.Param("nVlPeso"), "7.6");
  EXPECT_EQ(*request.Param("nVlValorDeclarado"), "9000.00");

  request = ReadSoapRequest(ReadFixture("request-soap-olist-2017-04-two-services.xml"));
  EXPECT_EQ(request.operation, "CalcPrecoPrazo");
  // A comma-separated list of services stays one string; the reader does not split it.
  EXPECT_EQ(*request.Param("nCdServico"), "40096,41068");

  request = ReadSoapRequest(ReadFixture("request-soap-olist-2017-07-calcprazo.xml"));
  EXPECT_EQ(request.operation, "CalcPrazo");
  EXPECT_EQ(request.operation_namespace, "http://tempuri.org/");
  EXPECT_EQ(
      request.params,
      (Params{{"nCdServico", "04162"}, {"sCepOrigem", "07192100"}, {"sCepDestino", "80030001"}}));

  // These fixtures are only required to parse with the expected namespace and at least one
  // parameter.
  for (const char* name : {"request-soap-olist-2017-04-erro-minus4-peso-excedido.xml",
                           "request-soap-olist-2017-04-extra-services.xml",
                           "request-soap-olist-2017-07-calcprazo-erro-008.xml",
                           "request-soap-olist-2017-10-erro-011.xml"}) {
    request = ReadSoapRequest(ReadFixture(name));
    EXPECT_EQ(request.operation_namespace, "http://tempuri.org/") << name;
    EXPECT_FALSE(request.params.empty()) << name;
  }
}

TEST(RequestReaderTest, RejectsWhatIsNotASoapRequest) {
  const std::string env = "http://schemas.xmlsoap.org/soap/envelope/";
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"<Envelope><Body><Op/></Body></Envelope>",
       "The request is not a SOAP 1.1 message: its document element is not an Envelope in the "
       "namespace http://schemas.xmlsoap.org/soap/envelope/"},
      {"<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><Op/></s:Body>"
       "</s:Envelope>",
       "The request is not a SOAP 1.1 message: its document element is not an Envelope in the "
       "namespace http://schemas.xmlsoap.org/soap/envelope/"},
      {"<s:Body xmlns:s=\"" + env + "\"><Op/></s:Body>",
       "The request is not a SOAP 1.1 message: its document element is not an Envelope in the "
       "namespace http://schemas.xmlsoap.org/soap/envelope/"},
      {"<s:Envelope xmlns:s=\"" + env + "\"/>", "The SOAP request has no Body element"},
      {"<s:Envelope xmlns:s=\"" + env + "\"><s:Header/></s:Envelope>",
       "The SOAP request has no Body element"},
      {"<s:Envelope xmlns:s=\"" + env + "\"><Body><Op/></Body></s:Envelope>",
       "The SOAP request has no Body element"},
      {"<s:Envelope xmlns:s=\"" + env + "\"><s:Body> </s:Body></s:Envelope>",
       "The SOAP request's Body holds no operation element"},
      {"<s:Envelope xmlns:s=\"" + env + "\"><s:Body><Op><a><b/></a></Op></s:Body></s:Envelope>",
       "Parameter element a of the request holds elements instead of text"},
  };
  for (const auto& c : cases) {
    try {
      ReadSoapRequest(c.bytes);
      ADD_FAILURE() << "accepted " << c.bytes;
    } catch (const EDOMParseError& error) {
      ADD_FAILURE() << "parse error for " << c.bytes << ": " << error.Message();
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.message) << c.bytes;
    }
  }
  // A truncated document and empty input are syntax errors, so they surface as EDOMParseError and
  // not as shape messages.
  EXPECT_THROW(ReadSoapRequest("<s:Envelope xmlns:s=\"" + env + "\"><s:Body>"), EDOMParseError);
  EXPECT_THROW(ReadSoapRequest(""), EDOMParseError);
}

TEST(RequestReaderTest, ReadsBackANamespaceWithAnAmpersand) {
  std::vector<ParamValue> arguments;
  for (const ParamDesc& param : FindOperation("CalcPrecoPrazo")->params)
    arguments.push_back(param.type == XsType::String  ? ParamValue(std::string("a&b"))
                        : param.type == XsType::Int32 ? ParamValue(int32_t{1})
                                                      : ParamValue(1.0));
  // The builder escapes the literal "&amp;" as &amp;amp; and the reader decodes it once, so the
  // text comes back as "&amp;" and is not decoded twice.
  const std::string namespace_uri = "urn:a<b>\"c\"&amp;";
  SoapRequest request =
      ReadSoapRequest(BuildRequest(*FindOperation("CalcPrecoPrazo"), arguments, namespace_uri));
  EXPECT_EQ(request.operation_namespace, namespace_uri);
  EXPECT_EQ(*request.Param("sCepOrigem"), "a&b");
}

// The limit is 256 attributes per element and is checked before parsing; the refusal is an
// EDOMParseError whose Reason states the limit.
TEST(RequestReaderTest, RefusesAnElementWithTooManyAttributesBeforeParsing) {
  // 80,000 attributes on one element took the parser 12 s of processor time.
  std::string attributes;
  // 80,000 attributes is far above the limit, so the request must be refused before any costly
  // parsing.
  for (int i = 0; i < 80000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  const std::string request =
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
      "<CalcPrecoPrazo" +
      attributes + "/></s:Body></s:Envelope>";
  try {
    ReadSoapRequest(request);
    ADD_FAILURE() << "accepted";
  } catch (const EDOMParseError& error) {
    EXPECT_EQ(error.Reason(), "Too many attributes on one element: more than 256");
  }
}

}  // namespace
}  // namespace consulta
