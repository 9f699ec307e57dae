// The simulator's service description: read by the client library's description
// lookups, and declaring the same operations, parameters, record types and SOAP actions
// as the description the real service published.
#include "wsdl_writer.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/registry.h"
#include "consulta/service_description.h"
#include "xml/xml_reader.h"

namespace consulta::sim {
namespace {

// Elements are matched by these namespace URIs, not by prefix, so either document may use any
// prefixes.
constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kWsdl = "http://schemas.xmlsoap.org/wsdl/";

// The description the real service published, kept as a test fixture.
std::string RealDescription() { return testing::ReadFixture("real.wsdl"); }

// Searches direct children only. A node with no matching children yields an empty vector.
std::vector<xml::Node> Children(xml::Node node, std::string_view name, std::string_view ns) {
  std::vector<xml::Node> found;
  for (xml::Node child = node.FirstElementChild(); child; child = child.NextElementSibling())
    if (child.LocalName() == name && child.NamespaceUri() == ns) found.push_back(child);
  return found;
}

// A missing attribute reads as empty text, so absent and empty compare equal between the two
// documents.
std::string Attr(xml::Node node, const char* name) { return node.Attribute(name).value_or(""); }

// Schema declarations by name: each element's or type's sequence as
// "name type minOccurs maxOccurs" lines.
using Declarations = std::map<std::string, std::vector<std::string>>;

// Recurses through wrappers such as complexType and sequence, but stops at each element. An
// element's own nested declarations are therefore not collected.
void CollectSequence(xml::Node node, std::vector<std::string>& out) {
  for (xml::Node child = node.FirstElementChild(); child; child = child.NextElementSibling()) {
    if (child.LocalName() == "element") {
      out.push_back(Attr(child, "name") + " " + Attr(child, "type") + " " +
                    Attr(child, "minOccurs") + " " + Attr(child, "maxOccurs"));
    } else {
      // Any child that is not an element is treated as a wrapper and searched.
      CollectSequence(child, out);
    }
  }
}

struct Summary {
  Declarations declarations;
  // The inner map is keyed by operation name and holds its SOAP action.
  std::map<std::string, std::map<std::string, std::string>> soap_actions;  // binding -> op
  std::vector<std::string> ports;
};

// Reduces a description to what both documents must agree on: schema sequences, SOAP actions per
// binding, and ports. Endpoint addresses are left out.
Summary Summarize(const std::string& document) {
  auto doc = xml::ParseDocument(document);
  const xml::Node root = doc.Root();
  Summary summary;
  for (const xml::Node types : Children(root, "types", kWsdl))
    for (const xml::Node schema : Children(types, "schema", kXsd))
      for (xml::Node child = schema.FirstElementChild(); child; child = child.NextElementSibling())
        CollectSequence(child, summary.declarations[Attr(child, "name")]);
  for (const xml::Node binding : Children(root, "binding", kWsdl)) {
    for (const xml::Node op : Children(binding, "operation", kWsdl)) {
      // Any child named "operation" counts, whatever its namespace, so both SOAP 1.1 and SOAP 1.2
      // bindings are read.
      for (xml::Node child = op.FirstElementChild(); child; child = child.NextElementSibling())
        if (child.LocalName() == "operation")
          summary.soap_actions[Attr(binding, "name")][Attr(op, "name")] = Attr(child, "soapAction");
    }
  }
  for (const xml::Node service : Children(root, "service", kWsdl))
    for (const xml::Node port : Children(service, "port", kWsdl))
      summary.ports.push_back(Attr(service, "name") + "/" + Attr(port, "name") + " " +
                              Attr(port, "binding"));
  return summary;
}

TEST(SimDescription, DeclaresWhatTheRealServicePublished) {
  // The address only fills port locations, which Summarize leaves out, so no server needs to
  // listen on it.
  const Summary ours = Summarize(DescriptionDocument("http://127.0.0.1:1/x"));
  const Summary real = Summarize(RealDescription());

  // Every operation's wrapper and response element, and the three record types.
  std::size_t compared = 0;
  for (const auto& op : CalcPrecoPrazoOperations()) {
    for (const std::string& name : {std::string(op.name), std::string(op.name) + "Response"}) {
      ASSERT_TRUE(ours.declarations.count(name)) << name;
      EXPECT_EQ(ours.declarations.at(name), real.declarations.at(name)) << name;
      ++compared;
    }
  }
  for (const char* type : {"cResultado", "ArrayOfCServico", "cServico"}) {
    ASSERT_TRUE(ours.declarations.count(type)) << type;
    EXPECT_EQ(ours.declarations.at(type), real.declarations.at(type)) << type;
    ++compared;
  }
  // Two declarations per operation plus the three record types; with the nine operations each
  // binding asserts below, this gives 18 + 3 = 21.
  EXPECT_EQ(compared, 21u);

  for (const char* binding : {"CalcPrecoPrazoWSSoap", "CalcPrecoPrazoWSSoap12"}) {
    ASSERT_EQ(ours.soap_actions.at(binding).size(), 9u) << binding;
    EXPECT_EQ(ours.soap_actions.at(binding), real.soap_actions.at(binding)) << binding;
  }
  EXPECT_EQ(ours.ports, (std::vector<std::string>{
                            "CalcPrecoPrazoWS/CalcPrecoPrazoWSSoap tns:CalcPrecoPrazoWSSoap",
                            "CalcPrecoPrazoWS/CalcPrecoPrazoWSSoap12 "
                            "tns:CalcPrecoPrazoWSSoap12"}));
}

TEST(SimDescription, TheClientLibraryFindsEndpointActionsAndNamespace) {
  // Registers the contract with this namespace, which the SOAP action and operation namespace
  // checks below expect as their prefix.
  RegisterCalcPrecoPrazoContract("http://tempuri.org/");
  const std::string endpoint = "http://127.0.0.1:8531/calculador/CalcPrecoPrazo.asmx";
  const std::string location = "http://127.0.0.1:8531/calculador/CalcPrecoPrazo.asmx?WSDL";
  int fetches = 0;
  // The fetcher counts calls and checks the requested URL, and serves the simulator's description
  // for the endpoint.
  consulta::ServiceDescription description(location, [&](const std::string& url) {
    ++fetches;
    EXPECT_EQ(url, location);
    return DescriptionDocument(endpoint);
  });
  const auto binding = description.Binding("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap");
  ASSERT_TRUE(binding);
  EXPECT_EQ(description.Endpoint("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap"), endpoint);
  for (const auto& op : CalcPrecoPrazoOperations()) {
    EXPECT_EQ(description.SoapAction(binding, op.name, ContractRegistration()),
              "http://tempuri.org/" + std::string(op.name));
    EXPECT_EQ(description.OperationNamespace(binding, op.name, ContractRegistration()),
              "http://tempuri.org/");
  }
  // One fetch across all the lookups: the description reads the document once and reuses it.
  EXPECT_EQ(fetches, 1);
}

TEST(SimDescription, AddressIsEscapedAsAnAttribute) {
  const std::string text = DescriptionDocument("http://h:1/a?b=\"c\"&d");
  // The quote and ampersand must appear as entities, so the address stays inside its attribute and
  // the document still parses.
  EXPECT_NE(text.find("location=\"http://h:1/a?b=&quot;c&quot;&amp;d\""), std::string::npos);
  EXPECT_NO_THROW(xml::ParseDocument(text));
}

}  // namespace
}  // namespace consulta::sim
