// A database that cannot serve is a state of the service, not a fault in the code: the page
// answers 503 with Retry-After and the standard log has one line naming the error and the
// node, with no failure report; a mistake in a statement stays a 500 with its report.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/free_port.h"
#include "support/http_client.h"
#include "support/log_lines.h"
#include "support/server_process.h"
#include "web/testkit/scratch_site.h"

namespace {

using testing_support::HttpClient;
using testing_support::LinesContaining;
using testing_support::ServerConfig;
using testing_support::TestServer;
using web::testkit::ScratchSite;

std::string TestDataSource() {
  std::string dsn =
      testing_support::ReadFile(std::string(std::getenv("TRELLIS_TEST_DB_DIR")) + "/dsn-tcp");
  while (!dsn.empty() && (dsn.back() == '\n' || dsn.back() == '\r')) dsn.pop_back();
  return dsn;
}

TEST(DatabaseUnavailable, ClosedPortAnswers503WithOneLogLineAndNoReport) {
  const std::string address = "127.0.0.1:" + std::to_string(testing_support::FreePort());
  ServerConfig config = ServerConfig::Defaults();
  config.values["DbSource"] = config.values["DbSourceDevMode"] =
      "tcp:" + address + "*trellis/trellis/secret";
  TestServer server(config);
  const std::size_t stderr_before = server.process.Stderr().size();

  for (const char* mode_note : {"first request", "second request"}) {
    const std::size_t before = server.process.Stderr().size();
    auto answer = testing_support::Get(server.port, "/_test/db/or-throw");
    EXPECT_EQ(answer.status, 503) << mode_note << ": " << answer.body;
    EXPECT_EQ(answer.headers.Get("Retry-After"), "5") << mode_note;
    EXPECT_EQ(answer.body, "503 Service Unavailable") << mode_note;
    const std::string logged = server.process.Stderr().substr(before);
    const std::vector<std::string> lines = LinesContaining(logged, "database unavailable: ");
    ASSERT_EQ(lines.size(), 1u) << mode_note << ":\n" << logged;
    // The line names the client's error number and the node it could not reach.
    EXPECT_TRUE(std::regex_search(
        lines[0], std::regex(R"(\(error 20\d\d, node )" +
                             std::regex_replace(address, std::regex(R"(\.)"), R"(\.)") + R"(\)$)")))
        << lines[0];
  }
  EXPECT_EQ(server.process.Stdout().find("PANIC"), std::string::npos) << server.process.Stdout();
  EXPECT_EQ(LinesContaining(server.process.Stderr().substr(stderr_before), "PANIC").size(), 0u);
  EXPECT_NE(server.process.Stdout().find("Completed 503 Service Unavailable"), std::string::npos)
      << server.process.Stdout();
  // Pages without the database go on as before.
  EXPECT_EQ(testing_support::Get(server.port, "/test").status, 200);
}

TEST(DatabaseUnavailable, MistakeInAStatementStaysA500WithItsReport) {
  ServerConfig config = ServerConfig::Defaults();
  config.values["DbSource"] = config.values["DbSourceDevMode"] = TestDataSource();
  TestServer server(config);
  ASSERT_EQ(testing_support::Get(server.port, "/_test/db/or-throw").body, "1");

  auto answer = testing_support::Get(server.port, "/_test/db/mistake");
  EXPECT_EQ(answer.status, 500) << answer.body;
  ASSERT_TRUE(server.process.WaitForOutput("PANIC: database: You have an error in your SQL syntax"))
      << server.process.Stdout();
  EXPECT_NE(server.process.Stdout().find("(error 1064)"), std::string::npos);
  EXPECT_EQ(LinesContaining(server.process.Stderr(), "database unavailable").size(), 0u)
      << server.process.Stderr();
}

TEST(DatabaseUnavailable, ReadinessAnswers503WhenTheDatabaseDoesNotAnswerWithinASecond) {
  ScratchSite server(TRELLIS_TEST_SERVER, {{"DbMaxOpenConns", 1}});
  auto ready = testing_support::Get(server.Port(), "/_test/db/ready");
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(ready.body, "ready");

  // The one connection the pool may open is busy for two seconds, so the check's statement
  // waits beyond its second.
  HttpClient slow(server.Port());
  slow.Send("GET /_test/db/sleep HTTP/1.1\r\nHost: x\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Without its own limit the check would wait for the connection and answer 200.
  auto waiting = testing_support::Get(server.Port(), "/_test/db/ready");
  EXPECT_EQ(waiting.status, 503) << waiting.body;
  EXPECT_EQ(waiting.headers.Get("Retry-After"), "5");
  EXPECT_EQ(testing_support::Get(server.Port(), "/test").status, 200);

  EXPECT_EQ(slow.Read().status, 200);
  EXPECT_EQ(testing_support::Get(server.Port(), "/_test/db/ready").status, 200);
}

}  // namespace
