/*
 * Checks that BuildRequest turns an operation description, a list of typed argument values and a
 * namespace URI into one SOAP 1.1 envelope string. Operations are looked up by name in the
 * registry, and arguments come from the worked example or are made from each parameter's type.
 * Results are compared byte for byte or by substring. Several tests feed the output to
 * ReadSoapRequest to show it reads back unchanged. Values or namespaces XML cannot carry raise
 * EConvertError, and a wrong argument count or type raises Exception, all before anything is sent.
 */
#include "soap/request_builder.h"

#include <gtest/gtest.h>

#include "worked_example.h"

#include <string>
#include <vector>

#include "consulta/errors.h"
#include "consulta/registry.h"
#include "consulta/request_reader.h"

namespace consulta {
namespace {

using testing::WorkedExampleArguments;

// Looks an operation up by name through FindOperation and records a test failure that names it
// when the registry has none.
const OperationDesc& Operation(std::string_view name) {
  const OperationDesc* operation = FindOperation(name);
  EXPECT_NE(operation, nullptr) << name;
  return *operation;
}

// The whole request must equal the stored worked-example text exactly, so any change in
// declarations, attribute order or spacing fails here.
TEST(RequestBuilderTest, WorkedExampleByteForByte) {
  auto arguments = WorkedExampleArguments();
  EXPECT_EQ(BuildRequest(Operation("CalcPrecoPrazo"), arguments, "http://tempuri.org/"),
            testing::kWorkedExampleRequest);
}

// Strings go out as given, int32 values in decimal with their sign, and doubles in a short form:
// 0.5 stays 0.5, while 1.0 / 3 prints with 15 significant digits as 0.333333333333333.
TEST(RequestBuilderTest, ValuesTakeTheirLexicalFormsAndUtf8PassesUnchanged) {
  auto arguments = WorkedExampleArguments();
  arguments[5] = std::string("0,5");  // weight text as typed
  arguments[6] = int32_t{-3};         // negative format code
  arguments[7] = 0.5;                 // typed as 0,5 by the user
  arguments[8] = 1.0 / 3;
  arguments[11] = std::string(" a & b < c ");                // no trimming
  arguments[13] = std::string("Servi\xC3\xA7o S\xC3\xA3o");  // c-cedilla, a-tilde
  std::string request = BuildRequest(Operation("CalcPrecoPrazo"), arguments, "urn:ns");
  // Indexes 5 to 8 are nVlPeso, nCdFormato, nVlComprimento and nVlAltura in declaration order, so
  // the four elements must appear next to each other.
  EXPECT_NE(request.find("<nVlPeso>0,5</nVlPeso><nCdFormato>-3</nCdFormato>"
                         "<nVlComprimento>0.5</nVlComprimento>"
                         "<nVlAltura>0.333333333333333</nVlAltura>"),
            std::string::npos)
      << request;
  // Only the markup characters are escaped, & as &amp; and < as &lt;, and the spaces at both ends
  // stay in the value.
  EXPECT_NE(request.find("<sCdMaoPropria> a &amp; b &lt; c </sCdMaoPropria>"), std::string::npos);
  // The two letters go out as C3 A7 and C3 A3, without a byte-order mark.
  EXPECT_NE(request.find("<sCdAvisoRecebimento>Servi\xC3\xA7o S\xC3\xA3o</sCdAvisoRecebimento>"),
            std::string::npos);
  // An rfind at position 0 tests a prefix, so the XML declaration and the Envelope start tag must
  // open the output.
  EXPECT_EQ(request.rfind("<?xml version=\"1.0\"?><SOAP-ENV:Envelope ", 0), 0u);
  // The request is one line with no newline anywhere, including after the declaration.
  EXPECT_EQ(request.find('\n'), std::string::npos);

  // Zero is checked on its own so that it is written as 0 rather than dropped or left empty.
  arguments[6] = int32_t{0};
  request = BuildRequest(Operation("CalcPrecoPrazo"), arguments, "urn:ns");
  EXPECT_NE(request.find("<nCdFormato>0</nCdFormato>"), std::string::npos);
}

TEST(RequestBuilderTest, TheOperationNamespaceIsAnInputAndIsEscaped) {
  auto arguments = WorkedExampleArguments();
  std::string request =
      BuildRequest(Operation("CalcPrecoPrazo"), arguments, "http://x.example/a?b=1&c=\"2\"");
  // The namespace is written into a double-quoted xmlns attribute, so & becomes &amp; and the
  // quotes become &quot;.
  EXPECT_NE(request.find("<CalcPrecoPrazo xmlns=\"http://x.example/a?b=1&amp;c=&quot;2&quot;\">"),
            std::string::npos)
      << request;
}

// BuildRequest checks the namespace and raises EConvertError with the namespace in the message,
// before building anything.
TEST(RequestBuilderTest, ANamespaceThatXmlReservesIsRefusedBeforeSending) {
  // No element may declare either as its default namespace: the reader of such a request
  // would refuse it.
  for (const std::string reserved :
       {"http://www.w3.org/XML/1998/namespace", "http://www.w3.org/2000/xmlns/"}) {
    SCOPED_TRACE(reserved);
    try {
      BuildRequest(Operation("CalcPrecoPrazo"), WorkedExampleArguments(), reserved);
      ADD_FAILURE() << "built a request declaring a reserved namespace";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), "Value of the operation namespace cannot be sent: " + reserved +
                                     " is reserved by XML");
    }
  }
  // Names that only look alike are ordinary namespaces.
  for (const std::string alike :
       {"http://www.w3.org/XML/1998/namespace/", "http://www.w3.org/2000/xmlns"}) {
    SCOPED_TRACE(alike);
    // Only exact matches are reserved: with a slash added or removed the name is ordinary, and it
    // round-trips through ReadSoapRequest unchanged.
    EXPECT_EQ(
        ReadSoapRequest(BuildRequest(Operation("CalcPrecoPrazo"), WorkedExampleArguments(), alike))
            .operation_namespace,
        alike);
  }
}

// For each registered operation, every parameter gets a value by type (a string is "v-" plus the
// name, an int32 is 7, a double is 2.25), and the expected envelope lists the elements in
// declaration order.
TEST(RequestBuilderTest, EveryOperationBuildsWithItsOwnNameAndParameters) {
  // The namespace passed to BuildRequest is read back from ContractRegistration, so this also
  // checks that registration keeps the URI it was given.
  RegisterCalcPrecoPrazoContract("http://tempuri.org/");
  const std::string ns = ContractRegistration().namespace_uri;
  for (const OperationDesc& operation : CalcPrecoPrazoOperations()) {
    std::vector<ParamValue> arguments;
    std::string expected_parameters;
    for (const ParamDesc& param : operation.params) {
      std::string text;
      switch (param.type) {
        case XsType::String:
          text = "v-" + std::string(param.name);
          arguments.emplace_back(text);
          break;
        case XsType::Int32:
          arguments.emplace_back(int32_t{7});
          text = "7";
          break;
        case XsType::Double:
          arguments.emplace_back(2.25);
          text = "2.25";
          break;
      }
      expected_parameters +=
          "<" + std::string(param.name) + ">" + text + "</" + std::string(param.name) + ">";
    }
    const std::string name(operation.name);
    const std::string expected =
        "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><" +
        name + " xmlns=\"http://tempuri.org/\">" + expected_parameters + "</" + name +
        "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    EXPECT_EQ(BuildRequest(operation, arguments, ns), expected) << name;
  }
  // Spot checks of the lists themselves.
  std::vector<ParamValue> fac{std::string("04510"), std::string("1"), std::string("01/01/2020")};
  // CalcPrecoFAC takes three strings, and its elements must be nCdServico, nVlPeso and
  // strDataCalculo in that order.
  EXPECT_NE(BuildRequest(Operation("CalcPrecoFAC"), fac, ns)
                .find("<CalcPrecoFAC xmlns=\"http://tempuri.org/\"><nCdServico>04510</nCdServico>"
                      "<nVlPeso>1</nVlPeso><strDataCalculo>01/01/2020</strDataCalculo>"
                      "</CalcPrecoFAC>"),
            std::string::npos);
}

// A value keeps every character the reader would otherwise change or refuse: a carriage
// return goes as a reference; text that XML cannot carry stops the call, naming the
// parameter but never showing the value.
TEST(RequestBuilderTest, StringValuesArriveUnchangedOrAreRefusedBeforeSending) {
  auto arguments = WorkedExampleArguments();
  // A raw carriage return would be turned into a line feed by the reader, so it is sent as &#13;,
  // while the tab and line feed go out as they are and still read back unchanged.
  arguments[5] = std::string("1\r5");
  arguments[11] = std::string("a\tb\nc\r\nd");
  const std::string request = BuildRequest(Operation("CalcPrecoPrazo"), arguments, "urn:ns");
  EXPECT_NE(request.find("<nVlPeso>1&#13;5</nVlPeso>"), std::string::npos) << request;
  const SoapRequest read = ReadSoapRequest(request);
  EXPECT_EQ(*read.Param("nVlPeso"), "1\r5");
  EXPECT_EQ(*read.Param("sCdMaoPropria"), "a\tb\nc\r\nd");

  struct Case {
    std::size_t index;
    std::string value;
    std::string message;
  };
  // Byte positions count from 1. For example, "1\x01" fails at byte 2 and the NUL in the password
  // fails at byte 3; a multi-byte sequence is reported at its first byte.
  const std::vector<Case> refused = {
      {5, "1\x01", "Value of nVlPeso cannot be sent: byte 2 is not a character XML can carry"},
      {1, std::string("se\0gredo", 8),
       "Value of sDsSenha cannot be sent: byte 3 is not a character XML can carry"},
      {2, "\x1B[0m", "Value of nCdServico cannot be sent: byte 1 is not a character XML can carry"},
      {11, "S\xE3o",
       "Value of sCdMaoPropria cannot be sent: byte 2 is not a character XML can carry"},
      {13, "ok \xEF\xBF\xBF",
       "Value of sCdAvisoRecebimento cannot be sent: byte 4 is not a character XML can carry"},
  };
  for (const Case& c : refused) {
    auto bad = WorkedExampleArguments();
    // Each case starts from a fresh valid argument list, so only the one value under test is bad.
    bad[c.index] = c.value;
    try {
      BuildRequest(Operation("CalcPrecoPrazo"), bad, "urn:ns");
      ADD_FAILURE() << "built with byte(s) XML cannot carry in argument " << c.index;
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

// The argument count is checked against the operation's parameter list: CalcPrazo takes 3, so 2
// are refused.
TEST(RequestBuilderTest, ArgumentsThatDoNotMatchTheOperationAreRejected) {
  const OperationDesc& prazo = Operation("CalcPrazo");
  std::vector<ParamValue> too_few{std::string("40010"), std::string("01311300")};
  try {
    BuildRequest(prazo, too_few, "urn:ns");
    ADD_FAILURE() << "built with two arguments";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Operation CalcPrazo takes 3 arguments, not 2");
  }

  auto arguments = WorkedExampleArguments();
  // A double is not converted to int32 even when it holds a whole number, so 1.0 for nCdFormato
  // fails the type check.
  arguments[6] = 1.0;  // nCdFormato is an int32
  try {
    BuildRequest(Operation("CalcPrecoPrazo"), arguments, "urn:ns");
    ADD_FAILURE() << "built with a double for nCdFormato";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(),
              "Argument nCdFormato of operation CalcPrecoPrazo must be of type int32");
  }
}

}  // namespace
}  // namespace consulta
