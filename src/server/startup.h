#pragma once

#include <memory>

#include "conf/config.h"
#include "orm/database_engine.h"
#include "server/site.h"

namespace server {

// Main runs the start-up sequence of a site: the panic exit's stack lister, the server mode from
// the environment, the working directory, the configuration, setEnvironmentVariables and
// StartServer with the site's registration. It returns only by ending the process.
int Main(const SiteRegistration& register_site);

// The environment variable that selects the server mode.
inline constexpr const char* kModeVariable = "TRELLIS_MODE";

// setEnvironmentVariables applies EnvMode ("live" selects production) and GoMaxProcs (the
// processor-thread limit, 1..256) from the configuration.
void setEnvironmentVariables();

// OpenDatabase opens the site's DatabaseEngine from DbDriver and DbSource, its pool limited by
// DbMaxOpenConns and DbWaitTimeout, and installs the socket waiter that lets a database wait
// suspend only its request. An engine that cannot be opened, or a negative limit, ends the
// process (exit status 2).
std::shared_ptr<orm::DatabaseEngine> OpenDatabase(const conf::config& setting);

// StartServer checks the limits, the listening address and the cookie secret, opens the
// database, assembles the middleware chain, has the site's registration add its models and
// routes, then listens
// on ServerPort (at ServerAddress when one is set) under the configured limits. A limit or an
// address it refuses ends the process with exit status 2. After a stop signal has drained the
// server it stops the database and exits with status 0.
[[noreturn]] void StartServer(const SiteRegistration& register_site);

}  // namespace server
