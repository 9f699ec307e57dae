// Error kinds of the client library. Every failure is an exception that carries the
// message text shown to the user; none is a status code.
#pragma once

#include <exception>
#include <string>

namespace consulta {

// Common base: a failure with a message text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// A number in the window or in a reply is malformed.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// HTTP transport failure.
class ESOAPHTTPException : public Exception {
 public:
  using Exception::Exception;
};

// The HTTP exchange got a status that carries no answer (a gateway's 502, a 404 page,
// a rate limit's 429). The message is the one of its base kind.
class EHttpStatusError : public ESOAPHTTPException {
 public:
  EHttpStatusError(std::string message, long status)
      : ESOAPHTTPException(std::move(message)), status_(status) {}
  long Status() const noexcept { return status_; }

 private:
  long status_;
};

// The reply is XML but not a usable SOAP 1.1 envelope.
class ESOAPDomConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A fault text element has other content than one text node.
class EXMLDocError : public Exception {
 public:
  using Exception::Exception;
};

// The bytes are not well-formed XML. The message is the reason, CR LF, "Line: N",
// CR LF and the first 40 characters of the offending source line.
class EDOMParseError : public Exception {
 public:
  EDOMParseError(std::string message, std::string reason, int line, std::string source_text)
      : Exception(std::move(message)),
        reason_(std::move(reason)),
        line_(line),
        source_text_(std::move(source_text)) {}
  const std::string& Reason() const noexcept { return reason_; }
  int Line() const noexcept { return line_; }
  const std::string& SourceText() const noexcept { return source_text_; }

 private:
  std::string reason_;
  int line_;
  std::string source_text_;
};

// A SOAP fault sent by the service. The message is the faultstring alone.
class ERemotableException : public Exception {
 public:
  ERemotableException(std::string message, std::string fault_code = {},
                      std::string fault_actor = {}, std::string fault_detail = {})
      : Exception(std::move(message)),
        fault_code_(std::move(fault_code)),
        fault_actor_(std::move(fault_actor)),
        fault_detail_(std::move(fault_detail)) {}
  const std::string& FaultCode() const noexcept { return fault_code_; }
  const std::string& FaultActor() const noexcept { return fault_actor_; }
  const std::string& FaultDetail() const noexcept { return fault_detail_; }

 private:
  std::string fault_code_;
  std::string fault_actor_;
  std::string fault_detail_;
};

// Silent abort: ends an action without any message box (a cancelled credentials
// prompt, a network that cannot be attached). Its text is used only where another
// message wraps it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// The service description could not be loaded (fetched, read or parsed). The message
// is "Unable to load WSDL File/Location: <location>.  Error [<inner message>]".
class EDescriptionLoadError : public Exception {
 public:
  using Exception::Exception;
};

// The REST API answered a call with an error. The message is the API's own words
// followed by the HTTP status, or a plain statement of what the status means.
class ERestError : public Exception {
 public:
  ERestError(std::string message, long status) : Exception(std::move(message)), status_(status) {}
  long Status() const noexcept { return status_; }

 private:
  long status_;
};

// The REST API refused the login: the token request was rejected (401), or a call was
// rejected again after one renewal. Front ends word it for their users, naming the
// settings to check.
class ELoginRejected : public ERestError {
 public:
  // `reason`: what the message says beyond the refusal itself (the server's words, the
  // HTTP status and advice on the environment), for a front end that words the refusal
  // its own way.
  ELoginRejected(std::string message, long status, std::string reason = {})
      : ERestError(std::move(message), status), reason_(std::move(reason)) {}
  const std::string& Reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// The REST API's token endpoint answered 429 (too many requests) again after the wait it
// asked for: no token can be had for now.
class ETokenRequestsRefused : public ERestError {
 public:
  using ERestError::ERestError;
};

// A REST reply that is not JSON, or lacks the shape the API documents.
class ERestReplyError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace consulta
