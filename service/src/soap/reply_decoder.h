// The reply decoder: turns the body of the price service's reply (a SOAP 1.1 envelope,
// possibly the first part of a multipart/related body) into the called operation's
// result record, a null result, or one of the typed errors of errors.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "consulta/contract.h"

namespace consulta {

class ReplyDecoder {
 public:
  ReplyDecoder() = default;
  ReplyDecoder(const ReplyDecoder&) = delete;
  ReplyDecoder& operator=(const ReplyDecoder&) = delete;

  // Decodes one reply body. `boundary` is the multipart boundary of the reply's content
  // type, empty when the reply is not multipart/related. Returns a new cResultado owned
  // by the caller, or null when the reply holds no result (no body, an empty body, no
  // result element). Throws EDOMParseError, ESOAPDomConvertError, ERemotableException,
  // EXMLDocError, EConvertError, or Exception for a broken multipart body. Nothing of a
  // reply's bytes or result survives its call, whatever the outcome; the thread keeps
  // the parser it used, with the element names it met (at most 16 KiB of them), for the
  // next reply.
  // Every operation of the contract returns a cResultado, so only the body is read.
  std::unique_ptr<cResultado> DecodeReply(std::string_view body, std::string_view boundary);
};

}  // namespace consulta
