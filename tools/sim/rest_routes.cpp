// Routes of the simulator's REST API.
#include "rest_routes.h"

#include <memory>
#include <thread>

namespace consulta::sim {
namespace {

void Send(const HttpAnswer& answer, httplib::Response& res) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  res.set_content(answer.body, answer.content_type);
}

QueryParams ParamsOf(const httplib::Request& req) {
  return QueryParams(req.params.begin(), req.params.end());
}

}  // namespace

void RegisterRestRoutes(httplib::Server& server, const RestAccount& account,
                        std::chrono::seconds token_ttl, unsigned token_rate,
                        std::chrono::milliseconds latency) {
  // A distant API takes its time: each answer waits on its own connection's thread.
  const auto send = [latency](const HttpAnswer& answer, httplib::Response& res) {
    if (latency.count() > 0) std::this_thread::sleep_for(latency);
    Send(answer, res);
  };
  auto endpoint = std::make_shared<RestEndpoint>(
      account, token_ttl, [] { return std::chrono::system_clock::now(); }, token_rate);
  server.Post("/token/v1/autentica/cartaopostagem",
              [endpoint, send](const httplib::Request& req, httplib::Response& res) {
                send(endpoint->Token(req.get_header_value("Authorization"), req.body), res);
              });
  server.Get(R"(/preco/v1/nacional/([0-9A-Za-z]+))",
             [endpoint, send](const httplib::Request& req, httplib::Response& res) {
               send(endpoint->PriceGet(req.get_header_value("Authorization"), req.matches[1].str(),
                                       ParamsOf(req)),
                    res);
             });
  server.Post(R"(/preco/v1/nacional/?)",
              [endpoint, send](const httplib::Request& req, httplib::Response& res) {
                send(endpoint->PriceBatch(req.get_header_value("Authorization"), req.body), res);
              });
  server.Get(R"(/prazo/v1/nacional/([0-9A-Za-z]+))",
             [endpoint, send](const httplib::Request& req, httplib::Response& res) {
               send(endpoint->DeadlineGet(req.get_header_value("Authorization"),
                                          req.matches[1].str(), ParamsOf(req)),
                    res);
             });
  server.Post(R"(/prazo/v1/nacional/?)",
              [endpoint, send](const httplib::Request& req, httplib::Response& res) {
                send(endpoint->DeadlineBatch(req.get_header_value("Authorization"), req.body), res);
              });
  server.Get(
      R"(/meucontrato/v1/empresas/([0-9]+)/contratos/([0-9]+)/cartoes/([0-9]+)/servicos)",
      [endpoint, send](const httplib::Request& req, httplib::Response& res) {
        send(endpoint->ContractServices(req.get_header_value("Authorization"), req.matches[1].str(),
                                        req.matches[2].str(), req.matches[3].str()),
             res);
      });
  server.Get(R"(/preco/v1/servicos-adicionais/([0-9A-Za-z]+))",
             [endpoint, send](const httplib::Request& req, httplib::Response& res) {
               send(endpoint->AdditionalServices(req.get_header_value("Authorization"),
                                                 req.matches[1].str()),
                    res);
             });
}

}  // namespace consulta::sim
