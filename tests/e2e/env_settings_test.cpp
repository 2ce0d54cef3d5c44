// Settings from the environment win over the configuration file, through the real server.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/free_port.h"
#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::Get;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

// Starts the real server with a file and an environment that disagree on port and application
// name, then checks the winner in four places: the listening line, the startup log, the Server
// header, and the file's port staying shut.
TEST(EnvSettings, VariableWinsOverFile) {
  RunDir dir;
  ServerConfig config = ServerConfig::Defaults();
  config.values["ServerAppName"] = "from-file";
  dir.Write("conf/config.ini", config.ToToml());
  // Kept for the last check, which probes this port; at() throws if the defaults hold no
  // ServerPort.
  const std::string file_port = config.values.at("ServerPort");
  const int env_port = testing_support::FreePort();

  ServerProcess::Options options;
  options.binary = TRELLIS_BINARY;
  // The same number goes to the harness and to the variable, because the server is expected on the
  // environment's port and not on the one in the file.
  options.port = env_port;
  options.environment["TRELLIS_SERVERPORT"] = std::to_string(env_port);
  options.environment["TRELLIS_SERVERAPPNAME"] = "from-env";
  ServerProcess process(dir, options);

  // rfind with position 0 matches only at the very start, so this also fails if anything is
  // printed before the listening line.
  EXPECT_EQ(process.Stdout().rfind("[trellis] listening on :" + std::to_string(env_port), 0), 0)
      << process.Stdout();
  // The newline right after the second name means that no further variable may be listed. The
  // order is not alphabetical, so a sorted list would fail here.
  EXPECT_NE(process.Stderr().find(" Configuration from the environment: TRELLIS_SERVERPORT, "
                                  "TRELLIS_SERVERAPPNAME\n"),
            std::string::npos)
      << process.Stderr();
  auto response = Get(env_port, "/test");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.Get("Server"), "from-env 1.0");
  EXPECT_FALSE(
      testing_support::WaitUntilAccepting(std::stoi(file_port), std::chrono::milliseconds(200)))
      << "the file's port " << file_port << " accepts too";
}

// In development the development source is used whatever TRELLIS_DBSOURCE says, and the log
// says so, with the variable that sets the source in use.
TEST(EnvSettings, SourceVariableInDevelopmentIsNamedAsUnused) {
  // Both cases give the same address through different variables, so only the choice of variable
  // can change the outcome.
  struct {
    const char* name;
    std::map<std::string, std::string> environment;
    bool want_notice;
  } cases[] = {
      {"the source", {{"TRELLIS_DBSOURCE", "tcp:127.0.0.2:1*x/y/z"}}, true},
      {"the development source", {{"TRELLIS_DBSOURCEDEVMODE", "tcp:127.0.0.2:1*x/y/z"}}, false},
  };
  for (const auto& c : cases) {
    RunDir dir;
    ServerConfig config = ServerConfig::Defaults();
    config.values["EnvMode"] = "dev";
    dir.Write("conf/config.ini", config.ToToml());
    ServerProcess::Options options;
    options.binary = TRELLIS_BINARY;
    options.environment = c.environment;
    ServerProcess process(dir, options);
    // Read once, so that both checks below judge the same text.
    const std::string err = process.Stderr();
    const std::string notice =
        " TRELLIS_DBSOURCE is not used: EnvMode is \"dev\", so DbSourceDevMode is the data "
        "source; set TRELLIS_DBSOURCEDEVMODE to choose it\n";
    EXPECT_EQ(err.find(notice) != std::string::npos, c.want_notice) << c.name << ": " << err;
    // The table's line shows which source was tried: 127.0.0.2 is the environment's.
    const bool env_source_used = err.find("'127.0.0.2'") != std::string::npos;
    EXPECT_EQ(env_source_used, !c.want_notice) << c.name << ": " << err;
  }
}

TEST(EnvSettings, UndecodableVariableEndsWithStatusTwo) {
  RunDir dir;
  dir.Write("conf/config.ini", ServerConfig::Defaults().ToToml());
  ServerProcess::Options options;
  options.binary = TRELLIS_BINARY;
  // The process ends before it listens, so there is no listening line to wait for.
  options.wait_for_listening = false;
  options.environment["TRELLIS_GOMAXPROCS"] = "zwei";
  // A second variable with a recognisable value, to show that the refusal prints neither this
  // value nor the rejected one.
  options.environment["TRELLIS_COOKIESECRET"] = "hunter2";
  ServerProcess process(dir, options);

  // Waiting for the exit first means that stderr is complete when it is read below.
  EXPECT_EQ(process.Wait(), 2);
  const std::string err = process.Stderr();
  const std::string reason =
      "environment variable TRELLIS_GOMAXPROCS (GoMaxProcs) must be a decimal integer\n";
  EXPECT_NE(err.find(" Refused environment: " + reason), std::string::npos) << err;
  // The leading newline requires the panic message to begin a line of its own, after earlier
  // output.
  EXPECT_NE(err.find("\npanic: " + reason), std::string::npos) << err;
  EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;
  EXPECT_EQ(err.find("zwei"), std::string::npos) << err;
  EXPECT_EQ(process.Stdout(), "");
}

}  // namespace
