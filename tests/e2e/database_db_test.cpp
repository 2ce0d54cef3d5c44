// The server against the private MariaDB: waits on the database do not hold a serving thread.
#include <gtest/gtest.h>
#include <poll.h>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::ReadFile;
using testing_support::ServerConfig;
using testing_support::TestServer;

std::string TestDataSource() {
  std::string dsn = ReadFile(std::string(std::getenv("TRELLIS_TEST_DB_DIR")) + "/dsn-tcp");
  while (!dsn.empty() && (dsn.back() == '\n' || dsn.back() == '\r')) dsn.pop_back();
  return dsn;
}

TEST(Database, SlowQueryDoesNotBlockTheThread) {
  ServerConfig config = ServerConfig::Defaults();
  config.values["DbSource"] = config.values["DbSourceDevMode"] = TestDataSource();
  config.go_max_procs = 1;
  TestServer server(config);
  ASSERT_EQ(testing_support::Get(server.port, "/_test/db/one").body, "1");

  HttpClient slow(server.port);
  slow.Send("GET /_test/db/sleep HTTP/1.1\r\nHost: x\r\n\r\n");
  // With one serving thread, the page is answered while the slow query still runs.
  auto page = testing_support::Get(server.port, "/test");
  EXPECT_EQ(page.body, "This is a response");
  EXPECT_FALSE(slow.Closed(std::chrono::milliseconds(0)));
  auto slow_answer = slow.Read();
  EXPECT_EQ(slow_answer.status, 200);
  EXPECT_EQ(slow_answer.body, "0");
}

TEST(Database, UnreachableDatabaseGivesAnErrorAnswer) {
  TestServer server;  // its data source refuses connections
  auto answer = testing_support::Get(server.port, "/_test/db/one");
  EXPECT_EQ(answer.status, 500);
  EXPECT_FALSE(answer.body.empty());
  EXPECT_EQ(testing_support::Get(server.port, "/test").status, 200);
}

}  // namespace
