#pragma once

#include <map>
#include <string>

#include "support/child_process.h"
#include "support/free_port.h"
#include "support/run_dir.h"
#include "support/server_config.h"
#include "web/testkit/server_process.h"

namespace testing_support {

// The test kit's server process under the names the suite's tests use.
using web::testkit::ServerProcess;
using web::testkit::WaitUntilAccepting;

// TestServer is a run directory with a default configuration and a running test server on it.
class TestServer {
 public:
  explicit TestServer(ServerConfig config = ServerConfig::Defaults(),
                      std::map<std::string, std::string> environment = {});

  RunDir dir;
  ServerConfig config;
  int port;
  ServerProcess process;
};

}  // namespace testing_support
