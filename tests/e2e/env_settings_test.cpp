// Settings from the environment win over the configuration file, through the real server.
#include <gtest/gtest.h>

#include <string>

#include "support/free_port.h"
#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::Get;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

// The port and the app name are set in both the file and the environment, each with a different
// value, so every check below shows which source won.
TEST(EnvSettings, VariableWinsOverFile) {
  RunDir dir;
  ServerConfig config = ServerConfig::Defaults();
  config.values["ServerAppName"] = "from-file";
  dir.Write("conf/config.ini", config.ToToml());
  const std::string file_port = config.values.at("ServerPort");
  const int env_port = testing_support::FreePort();

  ServerProcess::Options options;
  options.binary = TRELLIS_BINARY;
  options.port = env_port;
  options.environment["TRELLIS_SERVERPORT"] = std::to_string(env_port);
  options.environment["TRELLIS_SERVERAPPNAME"] = "from-env";
  ServerProcess process(dir, options);

  // rfind with position 0 matches only at the start, so this line must be the first thing on
  // stdout.
  EXPECT_EQ(process.Stdout().rfind("[trellis] listening on :" + std::to_string(env_port), 0), 0)
      << process.Stdout();
  // The names are matched as one string, so their order counts too: the port comes before the app
  // name.
  EXPECT_NE(process.Stderr().find(" Configuration from the environment: TRELLIS_SERVERPORT, "
                                  "TRELLIS_SERVERAPPNAME\n"),
            std::string::npos)
      << process.Stderr();
  auto response = Get(env_port, "/test");
  EXPECT_EQ(response.status, 200);
  // Only the name comes from the environment; the version after it is not set there, so one
  // variable overrides one setting.
  EXPECT_EQ(response.headers.Get("Server"), "from-env 1.0");
  EXPECT_FALSE(
      testing_support::WaitUntilAccepting(std::stoi(file_port), std::chrono::milliseconds(200)))
      << "the file's port " << file_port << " accepts too";
}

TEST(EnvSettings, UndecodableVariableEndsWithStatusTwo) {
  RunDir dir;
  dir.Write("conf/config.ini", ServerConfig::Defaults().ToToml());
  ServerProcess::Options options;
  options.binary = TRELLIS_BINARY;
  // The process is expected to exit during startup, so there is no listening line to wait for.
  options.wait_for_listening = false;
  options.environment["TRELLIS_GOMAXPROCS"] = "zwei";
  options.environment["TRELLIS_COOKIESECRET"] = "hunter2";
  ServerProcess process(dir, options);

  EXPECT_EQ(process.Wait(), 2);
  const std::string err = process.Stderr();
  // The same reason must appear twice on stderr, in the log line and in the panic line.
  const std::string reason =
      "environment variable TRELLIS_GOMAXPROCS (GoMaxProcs) must be a decimal integer\n";
  EXPECT_NE(err.find(" Refused environment: " + reason), std::string::npos) << err;
  EXPECT_NE(err.find("\npanic: " + reason), std::string::npos) << err;
  // The message names the variable and its setting but must not repeat any value, neither the
  // malformed one nor the secret set beside it.
  EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;
  EXPECT_EQ(err.find("zwei"), std::string::npos) << err;
  EXPECT_EQ(process.Stdout(), "");
}

}  // namespace
