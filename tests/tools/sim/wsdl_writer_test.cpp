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

constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kWsdl = "http://schemas.xmlsoap.org/wsdl/";

std::string RealDescription() { return testing::ReadFixture("real.wsdl"); }

std::vector<const xmlNode*> Children(const xmlNode* node, std::string_view name,
                                     std::string_view ns) {
  std::vector<const xmlNode*> found;
  for (const xmlNode* child = xml::FirstElementChild(node); child;
       child = xml::NextElementSibling(child))
    if (xml::LocalName(child) == name && xml::NamespaceUri(child) == ns) found.push_back(child);
  return found;
}

std::string Attr(const xmlNode* node, const char* name) {
  return xml::Attribute(node, name).value_or("");
}

// Schema declarations by name: each element's or type's sequence as
// "name type minOccurs maxOccurs" lines.
using Declarations = std::map<std::string, std::vector<std::string>>;

void CollectSequence(const xmlNode* node, std::vector<std::string>& out) {
  for (const xmlNode* child = xml::FirstElementChild(node); child;
       child = xml::NextElementSibling(child)) {
    if (xml::LocalName(child) == "element") {
      out.push_back(Attr(child, "name") + " " + Attr(child, "type") + " " +
                    Attr(child, "minOccurs") + " " + Attr(child, "maxOccurs"));
    } else {
      CollectSequence(child, out);
    }
  }
}

struct Summary {
  Declarations declarations;
  std::map<std::string, std::map<std::string, std::string>> soap_actions;  // binding -> op
  std::vector<std::string> ports;
};

Summary Summarize(const std::string& document) {
  auto doc = xml::ParseDocument(document);
  const xmlNode* root = xml::Root(doc.get());
  Summary summary;
  for (const xmlNode* types : Children(root, "types", kWsdl))
    for (const xmlNode* schema : Children(types, "schema", kXsd))
      for (const xmlNode* child = xml::FirstElementChild(schema); child;
           child = xml::NextElementSibling(child))
        CollectSequence(child, summary.declarations[Attr(child, "name")]);
  for (const xmlNode* binding : Children(root, "binding", kWsdl)) {
    for (const xmlNode* op : Children(binding, "operation", kWsdl)) {
      for (const xmlNode* child = xml::FirstElementChild(op); child;
           child = xml::NextElementSibling(child))
        if (xml::LocalName(child) == "operation")
          summary.soap_actions[Attr(binding, "name")][Attr(op, "name")] = Attr(child, "soapAction");
    }
  }
  for (const xmlNode* service : Children(root, "service", kWsdl))
    for (const xmlNode* port : Children(service, "port", kWsdl))
      summary.ports.push_back(Attr(service, "name") + "/" + Attr(port, "name") + " " +
                              Attr(port, "binding"));
  return summary;
}

TEST(SimDescription, DeclaresWhatTheRealServicePublished) {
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
  RegisterCalcPrecoPrazoContract("http://tempuri.org/");
  const std::string endpoint = "http://127.0.0.1:8531/calculador/CalcPrecoPrazo.asmx";
  const std::string location = "http://127.0.0.1:8531/calculador/CalcPrecoPrazo.asmx?WSDL";
  int fetches = 0;
  consulta::ServiceDescription description(location, [&](const std::string& url) {
    ++fetches;
    EXPECT_EQ(url, location);
    return DescriptionDocument(endpoint);
  });
  const auto binding = description.Binding("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap");
  ASSERT_TRUE(binding);
  EXPECT_EQ(description.Endpoint("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap"), endpoint);
  for (const auto& op : CalcPrecoPrazoOperations()) {
    EXPECT_EQ(description.SoapAction(binding, op.name),
              "http://tempuri.org/" + std::string(op.name));
    EXPECT_EQ(description.OperationNamespace(binding, op.name), "http://tempuri.org/");
  }
  EXPECT_EQ(fetches, 1);
}

TEST(SimDescription, AddressIsEscapedAsAnAttribute) {
  const std::string text = DescriptionDocument("http://h:1/a?b=\"c\"&d");
  EXPECT_NE(text.find("location=\"http://h:1/a?b=&quot;c&quot;&amp;d\""), std::string::npos);
  EXPECT_NO_THROW(xml::ParseDocument(text));
}

}  // namespace
}  // namespace consulta::sim
