// Writes the service description from the contract's operation table, so that the
// description and the operations the endpoint serves cannot disagree.
#include "wsdl_writer.h"

#include "consulta/contract.h"
#include "consulta/lexical.h"

namespace consulta::sim {
namespace {

// Opens the definitions and the schema with tns bound to the same namespace as kServiceNamespace;
// DescriptionDocument appends everything else in nesting order and closes both.
constexpr std::string_view kHead =
    R"(<?xml version="1.0" encoding="utf-8"?>
<wsdl:definitions xmlns:s="http://www.w3.org/2001/XMLSchema" xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/" xmlns:tns="http://tempuri.org/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" targetNamespace="http://tempuri.org/" xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/">
  <wsdl:types>
    <s:schema elementFormDefault="qualified" targetNamespace="http://tempuri.org/">
)";

// An element of a sequence: strings may be absent, numbers must be present.
void AppendSequenceElement(std::string& out, std::string_view name, XsType type) {
  // Strings may be absent and numbers must be present, which matches ReadQuery filling missing
  // parameters with empty defaults.
  out += "          <s:element minOccurs=\"";
  out += type == XsType::String ? "0" : "1";
  out += "\" maxOccurs=\"1\" name=\"";
  out += name;
  out += "\" type=\"";
  switch (type) {
    case XsType::String:
      out += "s:string";
      break;
    case XsType::Int32:
      out += "s:int";
      break;
    case XsType::Double:
      out += "s:decimal";
      break;
  }
  out += "\" />\n";
}

// Each operation gets a request wrapper named after it, with its parameters in contract order, and
// a Response wrapper holding one Result of type cResultado; these are the names ResultEnvelope
// writes.
void AppendOperationElements(std::string& out, const OperationDesc& op) {
  out += "      <s:element name=\"";
  out += op.name;
  out += "\">\n        <s:complexType>\n          <s:sequence>\n";
  for (const auto& param : op.params) {
    // The extra two spaces indent parameters one level deeper than cServico fields, since this
    // sequence sits at ten spaces and cServico's at eight.
    out += "  ";
    AppendSequenceElement(out, param.name, param.type);
  }
  out += "          </s:sequence>\n        </s:complexType>\n      </s:element>\n";
  out += "      <s:element name=\"";
  out += op.name;
  out += "Response\">\n        <s:complexType>\n          <s:sequence>\n";
  out += "            <s:element minOccurs=\"1\" maxOccurs=\"1\" name=\"";
  out += op.name;
  out += "Result\" type=\"tns:cResultado\" />\n";
  out += "          </s:sequence>\n        </s:complexType>\n      </s:element>\n";
}

// cServico is declared from the same Codigo name and kServicoTextFields table that ResultEnvelope
// writes from, so declared and written fields keep one order. Every text field is declared with
// minOccurs 0, which lets deadline replies leave out the price fields.
void AppendRecordTypes(std::string& out) {
  out += R"(      <s:complexType name="cResultado">
        <s:sequence>
          <s:element minOccurs="0" maxOccurs="1" name="Servicos" type="tns:ArrayOfCServico" />
        </s:sequence>
      </s:complexType>
      <s:complexType name="ArrayOfCServico">
        <s:sequence>
          <s:element minOccurs="0" maxOccurs="unbounded" name="cServico" type="tns:cServico" />
        </s:sequence>
      </s:complexType>
      <s:complexType name="cServico">
        <s:sequence>
)";
  AppendSequenceElement(out, kCodigoField, XsType::Int32);
  for (const auto& field : kServicoTextFields)
    AppendSequenceElement(out, field.name, XsType::String);
  out += "        </s:sequence>\n      </s:complexType>\n";
}

void AppendMessages(std::string& out, const OperationDesc& op) {
  // The In part points at the request element and the Out part at its Response element, matching
  // the names AppendOperationElements declares.
  for (std::string_view direction : {"In", "Out"}) {
    out += "  <wsdl:message name=\"";
    out += op.name;
    out += "Soap";
    out += direction;
    out += "\">\n    <wsdl:part name=\"parameters\" element=\"tns:";
    out += op.name;
    if (direction == "Out") out += "Response";
    out += "\" />\n  </wsdl:message>\n";
  }
}

void AppendPortTypeOperation(std::string& out, const OperationDesc& op) {
  out += "    <wsdl:operation name=\"";
  out += op.name;
  out += "\">\n      <wsdl:input message=\"tns:";
  out += op.name;
  out += "SoapIn\" />\n      <wsdl:output message=\"tns:";
  out += op.name;
  out += "SoapOut\" />\n    </wsdl:operation>\n";
}

// One binding; `prefix` is "soap" for SOAP 1.1 and "soap12" for SOAP 1.2.
void AppendBinding(std::string& out, std::string_view name, std::string_view prefix) {
  // Both bindings refer to the port type written by DescriptionDocument. Each soapAction is the
  // namespace followed by the operation name, the same string AnswerSoapPost compares with a
  // non-empty SOAPAction header.
  out += "  <wsdl:binding name=\"";
  out += name;
  out += "\" type=\"tns:CalcPrecoPrazoWSSoap\">\n    <";
  out += prefix;
  out += ":binding transport=\"http://schemas.xmlsoap.org/soap/http\" />\n";
  for (const auto& op : CalcPrecoPrazoOperations()) {
    out += "    <wsdl:operation name=\"";
    out += op.name;
    out += "\">\n      <";
    out += prefix;
    out += ":operation soapAction=\"";
    out += kServiceNamespace;
    out += op.name;
    out += "\" style=\"document\" />\n";
    for (std::string_view direction : {"input", "output"}) {
      out += "      <wsdl:";
      out += direction;
      out += ">\n        <";
      out += prefix;
      out += ":body use=\"literal\" />\n      </wsdl:";
      out += direction;
      out += ">\n";
    }
    out += "    </wsdl:operation>\n";
  }
  out += "  </wsdl:binding>\n";
}

void AppendPort(std::string& out, std::string_view name, std::string_view prefix,
                std::string_view endpoint_url) {
  out += "    <wsdl:port name=\"";
  out += name;
  out += "\" binding=\"tns:";
  out += name;
  out += "\">\n      <";
  out += prefix;
  out += ":address location=\"";
  // The caller's URL is escaped as an attribute value, so quotes and ampersands cannot end the
  // location attribute early.
  AppendXmlEscapedAttribute(out, endpoint_url);
  out += "\" />\n    </wsdl:port>\n";
}

}  // namespace

// Sections follow WSDL 1.1 order: types, messages, port type, bindings, service. The operation
// list is walked four times, so every section names the same operations, and both ports share one
// endpoint_url.
std::string DescriptionDocument(std::string_view endpoint_url) {
  std::string out(kHead);
  for (const auto& op : CalcPrecoPrazoOperations()) AppendOperationElements(out, op);
  AppendRecordTypes(out);
  out += "    </s:schema>\n  </wsdl:types>\n";
  for (const auto& op : CalcPrecoPrazoOperations()) AppendMessages(out, op);
  out += "  <wsdl:portType name=\"CalcPrecoPrazoWSSoap\">\n";
  for (const auto& op : CalcPrecoPrazoOperations()) AppendPortTypeOperation(out, op);
  out += "  </wsdl:portType>\n";
  AppendBinding(out, "CalcPrecoPrazoWSSoap", "soap");
  AppendBinding(out, "CalcPrecoPrazoWSSoap12", "soap12");
  out += "  <wsdl:service name=\"CalcPrecoPrazoWS\">\n";
  AppendPort(out, "CalcPrecoPrazoWSSoap", "soap", endpoint_url);
  AppendPort(out, "CalcPrecoPrazoWSSoap12", "soap12", endpoint_url);
  out += "  </wsdl:service>\n</wsdl:definitions>";
  return out;
}

}  // namespace consulta::sim
