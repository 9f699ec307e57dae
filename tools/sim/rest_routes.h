// The REST API's routes on the simulator's HTTP server.
#pragma once

#include <chrono>
#include <memory>

#include "bounded_http_server.h"
#include "rest_endpoint.h"

namespace consulta::sim {

// Registers the token, price, deadline, contract services and additional services
// routes, answered by one endpoint that lives as long as the server's handlers, each
// answer sent `latency` after its request arrived. Returns that endpoint (for the
// simulator's controls).
std::shared_ptr<RestEndpoint> RegisterRestRoutes(BoundedHttpServer& server,
                                                 const RestAccount& account,
                                                 std::chrono::seconds token_ttl,
                                                 unsigned token_rate,
                                                 std::chrono::milliseconds latency);

}  // namespace consulta::sim
