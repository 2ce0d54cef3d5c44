#pragma once

#include <functional>

#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"

namespace server {

// ExtraRoutes registers routes beyond the delivered ones; the test server uses it.
using ExtraRoutes = std::function<void(web::Application&, web::RouteTable&)>;

// Main runs the start-up sequence: the server mode from the environment, the working directory,
// the configuration, setEnvironmentVariables and StartServer. It returns only by ending the
// process.
int Main(const ExtraRoutes& extra_routes);

// The environment variable that selects the server mode.
inline constexpr const char* kModeVariable = "TRELLIS_MODE";

// setEnvironmentVariables applies EnvMode ("live" selects production) and GoMaxProcs (the
// processor-thread limit, 1..256) from the configuration.
void setEnvironmentVariables();

// StartServer assembles the middleware chain and the routes, then listens on ":" + ServerPort
// under the configured limits. After a stop signal has drained the server it stops the database
// and exits with status 0.
[[noreturn]] void StartServer(const ExtraRoutes& extra_routes);

}  // namespace server
