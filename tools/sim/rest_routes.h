// The REST API's routes on the simulator's HTTP server.
#pragma once

#include <httplib.h>

#include <chrono>

#include "rest_endpoint.h"

namespace consulta::sim {

// Registers the token, price and deadline routes, answered by one endpoint that lives
// as long as the server's handlers.
void RegisterRestRoutes(httplib::Server& server, const RestAccount& account,
                        std::chrono::seconds token_ttl);

}  // namespace consulta::sim
