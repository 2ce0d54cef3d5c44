#pragma once

#include <memory>
#include <string>

#include "log/server_log.h"
#include "server/site.h"

namespace testing_support {

// AssembledSite is the delivered server's application built in-process, for tests that call it
// without a socket. It decodes the test configuration (server_config.ini, with a tagline and
// cookie secret of its own) into the configuration record, makes root the RootDir, opens the
// database and registers the demonstration app as start-up does (the address refuses at once),
// and sends the server log to log_fd.
class AssembledSite {
 public:
  AssembledSite(const std::string& root, int log_fd);
  AssembledSite(const AssembledSite&) = delete;
  AssembledSite& operator=(const AssembledSite&) = delete;

  web::Application& App() { return site_->App(); }
  web::RouteTable& Routes() { return site_->Routes(); }

 private:
  logging::ServerLog log_;
  std::unique_ptr<server::Site> site_;  // built once the configuration is filled
};

}  // namespace testing_support
