// Writes the request message directly as text; see request_builder.h.
#include "soap/request_builder.h"

#include "consulta/errors.h"
#include "consulta/lexical.h"

namespace consulta {
namespace {

// Declaration, envelope start tag with its three prefixes in this order, body start tag.
const std::string& Head() {
  // Built once, on the first call, and shared by every request after it.
  static const std::string head =
      std::string("<?xml version=\"1.0\"?>") + "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" +
      std::string(kSoapEnvelopeNamespace) + "\" xmlns:xsd=\"" + std::string(kXmlSchemaNamespace) +
      "\" xmlns:xsi=\"" + std::string(kXmlSchemaInstanceNamespace) + "\"><SOAP-ENV:Body>";
  return head;
}
constexpr std::string_view kTail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

std::string_view TypeName(XsType type) {
  switch (type) {
    case XsType::String:
      return "string";
    case XsType::Int32:
      return "int32";
    case XsType::Double:
      return "double";
  }
  // Reached only for a value outside the enum's three named members.
  return "unknown";
}

// Only the exact alternative counts, with no conversion: an int32_t argument for a Double
// parameter fails.
bool Matches(XsType type, const ParamValue& value) {
  switch (type) {
    case XsType::String:
      return std::holds_alternative<std::string>(value);
    case XsType::Int32:
      return std::holds_alternative<int32_t>(value);
    case XsType::Double:
      return std::holds_alternative<double>(value);
  }
  return false;
}

// The count is checked first, then each argument's type in parameter order; the first mismatch
// throws, and nothing has been written yet.
void CheckArguments(const OperationDesc& operation, std::span<const ParamValue> arguments) {
  if (arguments.size() != operation.params.size())
    throw Exception("Operation " + std::string(operation.name) + " takes " +
                    std::to_string(operation.params.size()) + " arguments, not " +
                    std::to_string(arguments.size()));
  for (size_t i = 0; i < arguments.size(); ++i)
    if (!Matches(operation.params[i].type, arguments[i]))
      throw Exception("Argument " + std::string(operation.params[i].name) + " of operation " +
                      std::string(operation.name) + " must be of type " +
                      std::string(TypeName(operation.params[i].type)));
}

// The alternative the variant holds picks the writer; only text goes through XML escaping.
void AppendValue(std::string& out, const ParamValue& value, std::string_view name) {
  if (const auto* text = std::get_if<std::string>(&value))
    AppendXmlEscapedText(out, *text, name);
  else if (const auto* number = std::get_if<int32_t>(&value))
    AppendInt32(out, *number);
  else
    AppendDouble(out, std::get<double>(value));
}

// The namespaces that XML keeps for its own prefixes "xml" and "xmlns": no element may
// take either as its default namespace, so a request declaring one would be malformed.
void CheckOperationNamespace(std::string_view operation_namespace) {
  if (operation_namespace == "http://www.w3.org/XML/1998/namespace" ||
      operation_namespace == "http://www.w3.org/2000/xmlns/")
    throw EConvertError("Value of the operation namespace cannot be sent: " +
                        std::string(operation_namespace) + " is reserved by XML");
}

}  // namespace

std::string BuildRequest(const OperationDesc& operation, std::span<const ParamValue> arguments,
                         std::string_view operation_namespace) {
  // Both checks run before any output is built, and a wrong argument list is reported before a
  // reserved namespace.
  CheckArguments(operation, arguments);
  CheckOperationNamespace(operation_namespace);

  // Only a capacity hint, since escaping can make text longer and the string then grows. Each name
  // appears twice, in its start and end tag; 16 covers the operation's brackets and ` xmlns=""`
  // (14 characters), 5 covers a parameter's `<></>`, and 24 leaves room for a number's text. For a
  // parameter Cep holding "12345": 2*3 + 5 + 24 + 5 = 40.
  size_t size =
      Head().size() + kTail.size() + 2 * operation.name.size() + operation_namespace.size() + 16;
  for (size_t i = 0; i < arguments.size(); ++i) {
    size += 2 * operation.params[i].name.size() + 5 + 24;
    if (const auto* text = std::get_if<std::string>(&arguments[i])) size += text->size();
  }
  std::string out;
  out.reserve(size);

  out += Head();
  out += '<';
  out += operation.name;
  out += " xmlns=\"";
  // The namespace is written inside double quotes, so it is escaped as an attribute value.
  AppendXmlEscapedAttribute(out, operation_namespace, "the operation namespace");
  out += "\">";
  // Arguments are written in the operation's parameter order, each under its parameter's name as
  // declared.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view name = operation.params[i].name;
    out += '<';
    out += name;
    out += '>';
    AppendValue(out, arguments[i], name);
    out += "</";
    out += name;
    out += '>';
  }
  out += "</";
  out += operation.name;
  out += '>';
  out += kTail;
  return out;
}

}  // namespace consulta

namespace consulta {

std::string RequestArgumentsText(const OperationDesc& operation,
                                 std::span<const ParamValue> arguments) {
  CheckArguments(operation, arguments);
  // The result is the operation name on its own line, then one name=length:value line per
  // argument.
  std::string out(operation.name);
  out += '\n';
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view name = operation.params[i].name;
    // The value as the request writes it, after its length: no value can pass for
    // another line, whatever it holds.
    std::string value;
    AppendValue(value, arguments[i], name);
    out += name;
    out += '=';
    // The length is the size of the value as the request writes it, after escaping. For Cep
    // holding "123" the line is "Cep=3:123".
    out += std::to_string(value.size());
    out += ':';
    out += value;
    out += '\n';
  }
  return out;
}

}  // namespace consulta
