// Routes of the simulator's REST API.
#include "rest_routes.h"

#include <memory>

namespace consulta::sim {

std::shared_ptr<RestEndpoint> RegisterRestRoutes(BoundedHttpServer& server,
                                                 const RestAccount& account,
                                                 std::chrono::seconds token_ttl,
                                                 unsigned token_rate,
                                                 std::chrono::milliseconds latency) {
  // A distant API takes its time: the answer is held back, its connection set aside.
  const auto send = [latency](const HttpAnswer& answer, HttpResponse& res) {
    // Every answer waits `latency`, refusals such as 401 and 429 included; a zero latency leaves
    // no wait.
    res.delay = latency;
    res.status = answer.status;
    // Headers the endpoint set, such as Retry-After on a 429, are copied before the body.
    for (const auto& [name, value] : answer.headers) res.SetHeader(name, value);
    res.SetContent(answer.body, answer.content_type);
  };
  // One endpoint serves every route, so tokens issued by the token route are the ones the price
  // and deadline routes check; each handler holds its own shared_ptr copy.
  auto endpoint = std::make_shared<RestEndpoint>(
      account, token_ttl, [] { return std::chrono::system_clock::now(); }, token_rate);
  server.Post("/token/v1/autentica/cartaopostagem",
              [endpoint, send](const HttpRequest& req, HttpResponse& res) {
                send(endpoint->Token(req.Header("Authorization"), req.body), res);
              });
  server.Get(
      "/preco/v1/nacional/{alnum}", [endpoint, send](const HttpRequest& req, HttpResponse& res) {
        // The product code handed on is the text the single {alnum} placeholder took, at
        // req.matches[1].
        send(endpoint->PriceGet(req.Header("Authorization"), req.matches[1], req.params), res);
      });
  // The "/?" suffix lets both "/preco/v1/nacional" and "/preco/v1/nacional/" reach the batch
  // handler.
  server.Post("/preco/v1/nacional/?", [endpoint, send](const HttpRequest& req, HttpResponse& res) {
    send(endpoint->PriceBatch(req.Header("Authorization"), req.body), res);
  });
  server.Get(
      "/prazo/v1/nacional/{alnum}", [endpoint, send](const HttpRequest& req, HttpResponse& res) {
        send(endpoint->DeadlineGet(req.Header("Authorization"), req.matches[1], req.params), res);
      });
  server.Post("/prazo/v1/nacional/?", [endpoint, send](const HttpRequest& req, HttpResponse& res) {
    send(endpoint->DeadlineBatch(req.Header("Authorization"), req.body), res);
  });
  server.Get("/meucontrato/v1/empresas/{digits}/contratos/{digits}/cartoes/{digits}/servicos",
             [endpoint, send](const HttpRequest& req, HttpResponse& res) {
               // The three {digits} runs arrive in path order as matches[1] to [3]: cnpj,
               // contract, postcard.
               send(endpoint->ContractServices(req.Header("Authorization"), req.matches[1],
                                               req.matches[2], req.matches[3], req.params),
                    res);
             });
  server.Get("/preco/v1/servicos-adicionais/{alnum}",
             [endpoint, send](const HttpRequest& req, HttpResponse& res) {
               send(endpoint->AdditionalServices(req.Header("Authorization"), req.matches[1]), res);
             });
  // Returned so the control routes and SimServer methods act on the same token state the handlers
  // use.
  return endpoint;
}

}  // namespace consulta::sim
