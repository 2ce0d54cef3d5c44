/*
 * Writes a configuration into a run directory and starts the test server there, on the port that
 * the configuration names.
 */
#include "support/server_process.h"

namespace testing_support {
namespace {

const RunDir& Prepare(const RunDir& dir, const ServerConfig& config) {
  dir.Write("conf/config.ini", config.ToToml());
  return dir;
}

}  // namespace

// The members are initialized in the order the class declares them: dir and config must come
// before port and process, which use them. Prepare runs while the process's arguments are
// evaluated, so the file is written before the launch.
TestServer::TestServer(ServerConfig config_in, std::map<std::string, std::string> environment)
    : config(std::move(config_in)),
      port(std::stoi(config.values.at("ServerPort"))),
      process(Prepare(dir, config),
              ServerProcess::Options{TRELLIS_TEST_SERVER, environment, true, port}) {}

}  // namespace testing_support
