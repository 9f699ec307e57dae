// Routes of the simulator's REST API.
#include "rest_routes.h"

#include <memory>

namespace consulta::sim {
namespace {

void Send(const HttpAnswer& answer, HttpResponse& res) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.SetHeader(name, value);
  res.SetContent(answer.body, answer.content_type);
}

}  // namespace

void RegisterRestRoutes(BoundedHttpServer& server, const RestAccount& account,
                        std::chrono::seconds token_ttl, unsigned token_rate) {
  auto endpoint = std::make_shared<RestEndpoint>(
      account, token_ttl, [] { return std::chrono::system_clock::now(); }, token_rate);
  server.Post("/token/v1/autentica/cartaopostagem",
              [endpoint](const HttpRequest& req, HttpResponse& res) {
                Send(endpoint->Token(req.Header("Authorization"), req.body), res);
              });
  server.Get(R"(/preco/v1/nacional/([0-9A-Za-z]+))", [endpoint](const HttpRequest& req,
                                                                HttpResponse& res) {
    Send(endpoint->PriceGet(req.Header("Authorization"), req.matches[1], req.params), res);
  });
  server.Post(R"(/preco/v1/nacional/?)", [endpoint](const HttpRequest& req, HttpResponse& res) {
    Send(endpoint->PriceBatch(req.Header("Authorization"), req.body), res);
  });
  server.Get(R"(/prazo/v1/nacional/([0-9A-Za-z]+))", [endpoint](const HttpRequest& req,
                                                                HttpResponse& res) {
    Send(endpoint->DeadlineGet(req.Header("Authorization"), req.matches[1], req.params), res);
  });
  server.Post(R"(/prazo/v1/nacional/?)", [endpoint](const HttpRequest& req, HttpResponse& res) {
    Send(endpoint->DeadlineBatch(req.Header("Authorization"), req.body), res);
  });
  server.Get(R"(/meucontrato/v1/empresas/([0-9]+)/contratos/([0-9]+)/cartoes/([0-9]+)/servicos)",
             [endpoint](const HttpRequest& req, HttpResponse& res) {
               Send(endpoint->ContractServices(req.Header("Authorization"), req.matches[1],
                                               req.matches[2], req.matches[3]),
                    res);
             });
  server.Get(R"(/preco/v1/servicos-adicionais/([0-9A-Za-z]+))",
             [endpoint](const HttpRequest& req, HttpResponse& res) {
               Send(endpoint->AdditionalServices(req.Header("Authorization"), req.matches[1]), res);
             });
}

}  // namespace consulta::sim
