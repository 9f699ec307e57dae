/*
 * A scripted SOAP service on an embedded HTTP server. A GET on the service path returns the
 * recorded description with its host rewritten to this server. A POST records each body and client
 * port and answers with what the handler returns, after a Basic authorization check when one is
 * set. Everything the handlers and the test's thread share is behind mutex_, and the reply
 * builders make SOAP bodies for handlers to return.
 */
#include "scripted_service.h"
#include "fixtures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace consulta::testing {

std::string FixtureText(const std::string& name) { return ReadFixture(name); }

ScriptedService::ScriptedService(Handler handler) : handler_(std::move(handler)) {
  server_.server().Get("/calculador/CalcPrecoPrazo.asmx",
                       [this](const httplib::Request&, httplib::Response& response) {
                         std::lock_guard lock(mutex_);
                         ++gets_;
                         response.set_content(wsdl_, "text/xml; charset=utf-8");
                       });
  server_.server().Post("/calculador/CalcPrecoPrazo.asmx", [this](const httplib::Request& request,
                                                                  httplib::Response& response) {
    {
      std::lock_guard lock(mutex_);
      posts_.push_back(request.body);
      // Distinct remote ports tell apart the client connections the POSTs came on.
      post_ports_.insert(request.remote_port);
      // When a credential is required, a request whose Authorization header differs gets a 401
      // with a challenge naming the realm, and the handler is not called.
      if (!authorization_.empty() && request.get_header_value("Authorization") != authorization_) {
        response.status = 401;
        response.set_header("WWW-Authenticate", "Basic realm=\"" + realm_ + "\"");
        response.set_content("denied", "text/plain");
        return;
      }
    }
    // The handler runs after the lock is released.
    ScriptedReply reply = handler_(request.body);
    response.status = reply.status;
    response.set_content(reply.body, reply.content_type.c_str());
  });
  server_.Start();
  // The description is loaded after Start, so it is written under the same lock the GET handler
  // takes.
  std::lock_guard lock(mutex_);
  wsdl_ = FixtureText("real.wsdl");
  const std::string real_host = "http://ws.correios.com.br";
  // Every occurrence of the real host is replaced, so the addresses in the description point at
  // this server.
  for (std::size_t at = wsdl_.find(real_host); at != std::string::npos;
       at = wsdl_.find(real_host, at))
    wsdl_.replace(at, real_host.size(), server_.base_url());
}

void ScriptedService::RequireAuthorization(std::string authorization, std::string realm) {
  std::lock_guard lock(mutex_);
  authorization_ = std::move(authorization);
  realm_ = std::move(realm);
}

std::vector<std::string> ScriptedService::Posts() const {
  std::lock_guard lock(mutex_);
  return posts_;
}

std::set<int> ScriptedService::PostConnections() const {
  std::lock_guard lock(mutex_);
  return post_ports_;
}

int ScriptedService::Gets() const {
  std::lock_guard lock(mutex_);
  return gets_;
}

std::string ReplyWithRecords(const std::vector<std::string>& records) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soap:Body><CalcPrecoPrazoResponse xmlns=\"http://tempuri.org/\">"
      "<CalcPrecoPrazoResult><Servicos>";
  // Each record's text goes inside its own cServico element; with no records, Servicos is left
  // empty.
  for (const std::string& record : records) body += "<cServico>" + record + "</cServico>";
  body += "</Servicos></CalcPrecoPrazoResult></CalcPrecoPrazoResponse></soap:Body></soap:Envelope>";
  return body;
}

std::string FaultReply(const std::string& fault_string) {
  // A soap:Server fault whose faultstring is the text as given, with nothing escaped.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" +
         fault_string + "</faultstring><detail /></soap:Fault></soap:Body></soap:Envelope>";
}

}  // namespace consulta::testing
