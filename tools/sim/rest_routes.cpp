// Routes of the simulator's REST API.
#include "rest_routes.h"

#include <memory>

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
                        std::chrono::seconds token_ttl, unsigned token_rate) {
  auto endpoint = std::make_shared<RestEndpoint>(
      account, token_ttl, [] { return std::chrono::system_clock::now(); }, token_rate);
  server.Post("/token/v1/autentica/cartaopostagem",
              [endpoint](const httplib::Request& req, httplib::Response& res) {
                Send(endpoint->Token(req.get_header_value("Authorization"), req.body), res);
              });
  server.Get(R"(/preco/v1/nacional/([0-9A-Za-z]+))",
             [endpoint](const httplib::Request& req, httplib::Response& res) {
               Send(endpoint->PriceGet(req.get_header_value("Authorization"), req.matches[1].str(),
                                       ParamsOf(req)),
                    res);
             });
  server.Post(R"(/preco/v1/nacional/?)",
              [endpoint](const httplib::Request& req, httplib::Response& res) {
                Send(endpoint->PriceBatch(req.get_header_value("Authorization"), req.body), res);
              });
  server.Get(R"(/prazo/v1/nacional/([0-9A-Za-z]+))",
             [endpoint](const httplib::Request& req, httplib::Response& res) {
               Send(endpoint->DeadlineGet(req.get_header_value("Authorization"),
                                          req.matches[1].str(), ParamsOf(req)),
                    res);
             });
  server.Post(R"(/prazo/v1/nacional/?)",
              [endpoint](const httplib::Request& req, httplib::Response& res) {
                Send(endpoint->DeadlineBatch(req.get_header_value("Authorization"), req.body), res);
              });
  server.Get(
      R"(/meucontrato/v1/empresas/([0-9]+)/contratos/([0-9]+)/cartoes/([0-9]+)/servicos)",
      [endpoint](const httplib::Request& req, httplib::Response& res) {
        Send(endpoint->ContractServices(req.get_header_value("Authorization"), req.matches[1].str(),
                                        req.matches[2].str(), req.matches[3].str()),
             res);
      });
  server.Get(R"(/preco/v1/servicos-adicionais/([0-9A-Za-z]+))",
             [endpoint](const httplib::Request& req, httplib::Response& res) {
               Send(endpoint->AdditionalServices(req.get_header_value("Authorization"),
                                                 req.matches[1].str()),
                    res);
             });
}

}  // namespace consulta::sim
