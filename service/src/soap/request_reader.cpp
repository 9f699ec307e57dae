// Reads SOAP 1.1 request messages with the library's XML reader; see request_reader.h.
#include "consulta/request_reader.h"

#include <libxml/tree.h>

#include "consulta/errors.h"
#include "consulta/request_builder.h"
#include "xml/xml_reader.h"

namespace consulta {

const std::string* SoapRequest::Param(std::string_view name) const {
  for (const auto& [param_name, text] : params)
    if (param_name == name) return &text;
  return nullptr;
}

namespace {

bool IsEnvelopeElement(const xmlNode* node, std::string_view local_name) {
  return xml::IsElement(node) && xml::LocalName(node) == local_name &&
         xml::NamespaceUri(node) == kSoapEnvelopeNamespace;
}

// The text of a parameter element; element content is not a parameter value.
std::string ParameterText(const xmlNode* param) {
  if (xml::FirstElementChild(param) != nullptr)
    throw Exception("Parameter element " + std::string(xml::LocalName(param)) +
                    " of the request holds elements instead of text");
  xmlChar* content = xmlNodeGetContent(param);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

}  // namespace

SoapRequest ReadSoapRequest(std::string_view bytes) {
  xml::DocPtr doc = xml::ParseDocument(bytes);
  const xmlNode* envelope = xml::Root(doc.get());
  if (!IsEnvelopeElement(envelope, "Envelope"))
    throw Exception("The request is not a SOAP 1.1 message: its document element is not " +
                    std::string("an Envelope in the namespace ") +
                    std::string(kSoapEnvelopeNamespace));

  const xmlNode* body = xml::FirstElementChild(envelope);
  if (IsEnvelopeElement(body, "Header")) body = xml::NextElementSibling(body);
  if (!IsEnvelopeElement(body, "Body")) throw Exception("The SOAP request has no Body element");

  const xmlNode* operation = xml::FirstElementChild(body);
  if (operation == nullptr) throw Exception("The SOAP request's Body holds no operation element");

  SoapRequest request;
  request.operation = std::string(xml::LocalName(operation));
  request.operation_namespace = std::string(xml::NamespaceUri(operation));
  for (const xmlNode* param = xml::FirstElementChild(operation); param != nullptr;
       param = xml::NextElementSibling(param))
    request.params.emplace_back(std::string(xml::LocalName(param)), ParameterText(param));
  return request;
}

}  // namespace consulta
