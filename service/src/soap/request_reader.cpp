// Reads SOAP 1.1 request messages with the library's XML reader; see request_reader.h.
#include "consulta/request_reader.h"

#include "consulta/errors.h"
#include "soap/request_builder.h"
#include "xml/xml_reader.h"

namespace consulta {

// Scans in message order, so only the first of duplicate names is found; nullptr means no such
// parameter.
const std::string* SoapRequest::Param(std::string_view name) const {
  for (const auto& [param_name, text] : params)
    if (param_name == name) return &text;
  return nullptr;
}

namespace {

// Any prefix passes; only the local name and the exact namespace URI decide.
bool IsEnvelopeElement(xml::Node node, std::string_view local_name) {
  return node.IsElement() && node.LocalName() == local_name &&
         node.NamespaceUri() == kSoapEnvelopeNamespace;
}

// The text of a parameter element; element content is not a parameter value.
std::string ParameterText(xml::Node param) {
  // Child elements are refused rather than flattened into their joined text.
  if (param.FirstElementChild())
    throw Exception("Parameter element " + std::string(param.LocalName()) +
                    " of the request holds elements instead of text");
  return param.TextContent();
}

}  // namespace

// Only the document's structure is checked here; the operation and its parameters are not matched
// against any contract.
SoapRequest ReadSoapRequest(std::string_view bytes) {
  const xml::Document doc = xml::ParseDocument(bytes);
  const xml::Node envelope = doc.Root();
  if (!IsEnvelopeElement(envelope, "Envelope"))
    throw Exception("The request is not a SOAP 1.1 message: its document element is not " +
                    std::string("an Envelope in the namespace ") +
                    std::string(kSoapEnvelopeNamespace));

  xml::Node body = envelope.FirstElementChild();
  // Only a Header that is the first element child is passed over; any other element before Body
  // fails the Body check.
  if (IsEnvelopeElement(body, "Header")) body = body.NextElementSibling();
  if (!IsEnvelopeElement(body, "Body")) throw Exception("The SOAP request has no Body element");

  // Only the Body's first element child is read as the operation; any later sibling is ignored.
  const xml::Node operation = body.FirstElementChild();
  if (!operation) throw Exception("The SOAP request's Body holds no operation element");

  SoapRequest request;
  request.operation = std::string(operation.LocalName());
  request.operation_namespace = std::string(operation.NamespaceUri());
  // Every child element becomes a parameter, in message order and with duplicates kept, so Param
  // sees the first of them.
  for (xml::Node param = operation.FirstElementChild(); param; param = param.NextElementSibling())
    request.params.emplace_back(std::string(param.LocalName()), ParameterText(param));
  return request;
}

}  // namespace consulta
