#pragma once

#include <functional>
#include <memory>

#include "conf/config.h"
#include "orm/database_engine.h"
#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"

namespace server {

// ExtraRoutes registers routes beyond the delivered ones, given the site's open database engine
// (the one the database step provides), so a site needs no engine of its own; the guestbook and
// the test server use it.
using ExtraRoutes =
    std::function<void(web::Application&, web::RouteTable&, orm::DatabaseEngine&)>;

// Main runs the start-up sequence: the panic exit's stack lister, the server mode from the
// environment, the working directory, the configuration, setEnvironmentVariables and
// StartServer. It returns only by ending the process.
int Main(const ExtraRoutes& extra_routes);

// The environment variable that selects the server mode.
inline constexpr const char* kModeVariable = "TRELLIS_MODE";

// setEnvironmentVariables applies EnvMode ("live" selects production) and GoMaxProcs (the
// processor-thread limit, 1..256) from the configuration.
void setEnvironmentVariables();

// OpenDatabase opens the site's DatabaseEngine from DbDriver and DbSource, its pool limited by
// DbMaxOpenConns and DbWaitTimeout; installs the socket waiter that lets a database wait
// suspend only its request; and brings test_table up to date. An engine that cannot be opened,
// or a negative limit, ends the process (exit status 2); a failed synchronisation is ignored.
std::shared_ptr<orm::DatabaseEngine> OpenDatabase(const conf::config& setting);

// StartServer checks the limits, the listening address and the cookie secret, opens the
// database, assembles the middleware chain and the routes, adds the extra routes, then listens
// on ServerPort (at ServerAddress when one is set) under the configured limits. A limit or an
// address it refuses ends the process with exit status 2. After a stop signal has drained the
// server it stops the database and exits with status 0.
[[noreturn]] void StartServer(const ExtraRoutes& extra_routes);

}  // namespace server
