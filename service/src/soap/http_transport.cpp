// The SOAP exchange over the HTTP client: the header lines of an operation call's POST,
// the credentials prompt, and the rules a SOAP reply's status and content type follow.
#include "soap/http_transport.h"

#include <cstdio>
#include <utility>

#include "consulta/errors.h"
#include "echoed_value.h"
#include "http/multipart.h"
#include "http/reply_head.h"

namespace consulta {
namespace {

std::string ActionText(const std::string& action) {
  return action.empty() ? "\"\"" : Echoed(action);
}

// " - URL:<url> - SOAPAction:<action>", which ends the message of a failed transfer.
std::string FailurePlace(const std::string& url, const std::string& action) {
  return " - URL:" + EchoedUrl(url) + " - SOAPAction:" + ActionText(action);
}

// The action goes into a header line as it is; a control character (a line break above
// all) would end that line and let the description write headers or requests of its own.
void CheckAction(const std::string& action) {
  bool has_control = false;
  std::string shown;  // the action with each control character written as \xHH
  for (const char c : action) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    has_control = true;
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  if (has_control)
    throw ESOAPHTTPException(
        "SOAPAction holds a control character, nothing was sent - SOAPAction:" + Echoed(shown));
}

}  // namespace

HttpTransport::HttpTransport(TransportSettings settings) : client_(std::move(settings)) {
  post_.check_status = [this](long status, const std::string& reason) {
    CheckReplyStatus(status, reason, url_);
  };
  post_.ask_credentials = [this](const AuthDemand& demand) {
    std::optional<Credentials> entered = prompt_ ? prompt_->Ask(demand) : std::nullopt;
    if (!entered) throw EAbort();
    return std::move(*entered);
  };
}

void HttpTransport::SetURL(const std::string& url) {
  // Every call sets the endpoint; it is split only when it changes.
  if (endpoint_ && url == url_) return;
  post_ready_ = false;
  url_ = url;
  endpoint_.reset();
  endpoint_ = SplitEndpointUrl(url);
}

void HttpTransport::SetSOAPAction(const std::string& action) {
  if (action == action_) return;
  post_ready_ = false;
  action_ = action;
}

void HttpTransport::PreparePost() {
  if (!endpoint_) endpoint_ = SplitEndpointUrl(url_);
  CheckAction(action_);
  post_.url = url_;
  post_.request_url = endpoint_->request_url;
  post_.header_lines = {"SOAPAction: \"" + action_ + "\"", "Content-Type: text/xml"};
  post_.place = FailurePlace(url_, action_);
  post_ready_ = true;
}

HttpReply HttpTransport::Execute(std::string_view request_body) {
  // Every call posts to the same endpoint with the same action; the POST's lines and
  // texts are made again only when either changes.
  if (!post_ready_) PreparePost();
  post_.body = request_body;
  HttpPostReply posted = client_.Post(post_);

  HttpReply reply;
  reply.status = posted.status;
  reply.content_type = std::move(posted.content_type);
  reply.boundary = MultipartBoundary(reply.content_type);
  reply.body = std::move(posted.body);
  if (http::IsRejectedContentType(reply.content_type)) {
    // After any failure the next call starts on a new connection.
    client_.Disconnect();
    throw ESOAPHTTPException("Received content of invalid Content-Type setting: " +
                             Echoed(reply.content_type) + " - SOAP expects \"text/xml\"");
  }
  return reply;
}

std::string HttpTransport::Get(const std::string& url) {
  return client_.Get(url, FailurePlace(url, std::string()));
}

}  // namespace consulta
