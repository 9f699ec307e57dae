// The request builder: turns one call of a contract operation into the exact bytes of
// its SOAP 1.1 request message, which the HTTP transport sends unchanged.
//
// The message is one line of UTF-8 without a byte-order mark and without a line
// break anywhere (none after the declaration either):
//   <?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="..." xmlns:xsd="..."
//   xmlns:xsi="..."><SOAP-ENV:Body><Operation xmlns="operation namespace">
//   <param1>value</param1>...</Operation></SOAP-ENV:Body></SOAP-ENV:Envelope>
// Every parameter is written in contract order, an empty one as a start tag directly
// followed by its end tag. Values take the lexical forms of lexical.h.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "consulta/contract.h"

namespace consulta {

inline constexpr std::string_view kSoapEnvelopeNamespace =
    "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kXmlSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kXmlSchemaInstanceNamespace =
    "http://www.w3.org/2001/XMLSchema-instance";

// Builds the request of `operation` with `arguments` (one per parameter, in contract
// order, each of its parameter's type: std::string, int32_t or double). The operation
// element declares `operation_namespace` as its default namespace. Throws
// consulta::Exception when the number or the types of the arguments do not match the
// operation.
std::string BuildRequest(const OperationDesc& operation, std::span<const ParamValue> arguments,
                         std::string_view operation_namespace);

// The operation's name and a line "parameter=length:value" per argument, each value
// exactly as BuildRequest writes it into the request: what names the request's body
// apart from its namespace. Throws as BuildRequest does.
std::string RequestArgumentsText(const OperationDesc& operation,
                                 std::span<const ParamValue> arguments);

}  // namespace consulta
