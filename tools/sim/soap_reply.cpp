// Reply envelopes of the simulator, written as text.
#include "soap_reply.h"

#include "consulta/lexical.h"
#include "wsdl_writer.h"

namespace consulta::sim {
namespace {

constexpr std::string_view kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>";
constexpr std::string_view kEnvelopeEnd = "</soap:Body></soap:Envelope>";

// An empty text is written as a self-closing element such as `<Erro />`; other text is escaped by
// AppendXmlEscapedText, which also receives the element name.
void AppendField(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  if (text.empty()) {
    out += " />";
    return;
  }
  out += '>';
  AppendXmlEscapedText(out, text, name);
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

// Each record writes Codigo first from its integer, then the text fields in kServicoTextFields
// order, skipping those marked price when with_prices is false. An empty records vector still
// yields an empty Servicos element.
std::string ResultEnvelope(std::string_view operation, const std::vector<cServico>& records,
                           bool with_prices) {
  std::string out(kEnvelopeStart);
  out += '<';
  out += operation;
  out += "Response xmlns=\"";
  out += kServiceNamespace;
  out += "\"><";
  out += operation;
  out += "Result><Servicos>";
  for (const auto& record : records) {
    out += "<cServico>";
    AppendField(out, kCodigoField, WriteInt32(record.Codigo));
    for (const auto& field : kServicoTextFields)
      if (with_prices || !field.price) AppendField(out, field.name, record.*field.member);
    out += "</cServico>";
  }
  out += "</Servicos></";
  out += operation;
  out += "Result></";
  out += operation;
  out += "Response>";
  out += kEnvelopeEnd;
  return out;
}

// The fault string goes through AppendField, so it is escaped like any field; detail is always
// written empty.
std::string FaultEnvelope(std::string_view fault_code, std::string_view fault_string) {
  std::string out(kEnvelopeStart);
  out += "<soap:Fault>";
  AppendField(out, "faultcode", fault_code);
  AppendField(out, "faultstring", fault_string);
  out += "<detail /></soap:Fault>";
  out += kEnvelopeEnd;
  return out;
}

}  // namespace consulta::sim
