#pragma once

#include <memory>
#include <string>

#include "support/server_process.h"
#include "unit/orm/scratch_database.h"

namespace testing_support {

// ScratchServer runs a built server executable in a run directory of its own, on a scratch
// database of its own in the private MariaDB, with the default configuration, the number of
// serving threads and any further lines of configuration text (integer settings, for example).
// A protocol part, when given, replaces the socket's in the data source.
class ScratchServer {
 public:
  explicit ScratchServer(const std::string& binary, long long go_max_procs = 2,
                         const std::string& more_settings = "",
                         const std::string& protocol_part = "") {
    ServerConfig config = ServerConfig::Defaults();
    std::string source = db.Source();
    if (!protocol_part.empty()) source = protocol_part + source.substr(source.find('*'));
    config.values["DbSource"] = config.values["DbSourceDevMode"] = source;
    config.go_max_procs = go_max_procs;
    port = std::stoi(config.values["ServerPort"]);
    dir.Write("conf/config.ini", config.ToToml() + more_settings);
    process = std::make_unique<ServerProcess>(dir, ServerProcess::Options{binary, {}, true, port});
  }

  orm::test_db::ScratchDatabase db;
  RunDir dir;
  int port = 0;
  std::unique_ptr<ServerProcess> process;
};

}  // namespace testing_support
