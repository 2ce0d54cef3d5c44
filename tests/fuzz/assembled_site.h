#pragma once

#include <string>

#include "log/server_log.h"
#include "web/application.h"
#include "web/route_table.h"
#include "web/session_store.h"

namespace testing_support {

// AssembledSite is the server's application built in-process the way start-up builds it:
// request logging, failure recovery, public files, sessions, the database step, the
// identification headers, static files, GET /test and the not-found page. It serves the run
// directory root (which becomes RootDir) and fills the configuration record with fixed test
// values whose database address refuses at once. Its server log writes to log_fd.
class AssembledSite {
 public:
  AssembledSite(const std::string& root, int log_fd);
  AssembledSite(const AssembledSite&) = delete;
  AssembledSite& operator=(const AssembledSite&) = delete;

  web::Application& App() { return app_; }
  web::RouteTable& Routes() { return routes_; }

 private:
  web::Application app_;
  web::RouteTable routes_;
  logging::ServerLog log_;
  web::SessionStore session_store_;
};

}  // namespace testing_support
