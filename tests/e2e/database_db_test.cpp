// The server against the private MariaDB: waits on the database do not hold a serving thread,
// and the pool's cap and wait limit come from the configuration.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/http_client.h"
#include "support/server_process.h"
#include "support/tcp_proxy.h"
#include "unit/orm/scratch_database.h"
#include "web/testkit/scratch_site.h"

namespace {

using orm::test_db::RootEngine;
using testing_support::HttpClient;
using testing_support::ReadFile;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;
using testing_support::TcpProxy;
using testing_support::TestServer;
using web::testkit::ScratchSite;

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

// The delivered server synchronises test_table as it starts; only when that fails does one line
// say so, with the database's reason, and it serves all the same.
TEST(Database, TableSynchronisationAtStartSpeaksOnlyWhenItFails) {
  const std::string source = TestDataSource();
  struct {
    const char* name;
    std::string source;
    std::string want_line;  // empty: no such line
  } cases[] = {
      {"reachable database", source, ""},
      {"log-in refused", source.substr(0, source.rfind('/') + 1) + "not-the-password",
       " table test_table not synchronised: Access denied for user 'trellis'"},
  };
  for (const auto& c : cases) {
    RunDir dir;
    ServerConfig config = ServerConfig::Defaults();
    config.values["DbSource"] = config.values["DbSourceDevMode"] = c.source;
    dir.Write("conf/config.ini", config.ToToml());
    ServerProcess::Options options;
    options.binary = TRELLIS_BINARY;
    options.port = std::stoi(config.values["ServerPort"]);
    ServerProcess process(dir, options);
    const std::string err = process.Stderr();
    if (c.want_line.empty()) {
      EXPECT_EQ(err.find("not synchronised"), std::string::npos) << c.name << ": " << err;
    } else {
      EXPECT_NE(err.find(c.want_line), std::string::npos) << c.name << ": " << err;
    }
    EXPECT_EQ(testing_support::Get(options.port, "/test").status, 200) << c.name;
  }
}

TEST(Database, UnreachableDatabaseGivesAnErrorAnswer) {
  TestServer server;  // its data source refuses connections
  auto answer = testing_support::Get(server.port, "/_test/db/one");
  EXPECT_EQ(answer.status, 500);
  EXPECT_FALSE(answer.body.empty());
  EXPECT_EQ(testing_support::Get(server.port, "/test").status, 200);
}

// WaitUntilSleeping waits until one of the server's connections runs SELECT SLEEP.
bool WaitUntilSleeping(ScratchSite& server) {
  for (int i = 0; i < 1000; ++i) {
    auto rows = RootEngine().Query(
        "SELECT 1 FROM INFORMATION_SCHEMA.PROCESSLIST WHERE USER = ? AND INFO LIKE "
        "'SELECT SLEEP%'",
        server.Database().Name());
    if (rows && !rows->rows.empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(Database, CallersBeyondTheCapWaitForAConnectionWithoutHoldingTheThread) {
  ScratchSite server(TRELLIS_TEST_SERVER,
                     {{"GoMaxProcs", 1}, {"DbMaxOpenConns", 1}, {"DbWaitTimeout", 30}});
  HttpClient slow(server.Port());
  slow.Send("GET /_test/db/sleep HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(WaitUntilSleeping(server));
  HttpClient waiting(server.Port());
  waiting.Send("GET /_test/db/one HTTP/1.1\r\nHost: x\r\n\r\n");
  // With one serving thread, a page is answered while one request waits for the database
  // connection and another holds it.
  EXPECT_EQ(testing_support::Get(server.Port(), "/test").body, "This is a response");
  EXPECT_EQ(slow.Read().body, "0");
  const auto answer = waiting.Read();
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, "1");
  // The schema synchronisation's connection served all three statements, one after another.
  EXPECT_EQ(server.Database().Connections().size(), 1u);
}

TEST(Database, WaitForAConnectionEndsAtTheWaitLimit) {
  ScratchSite server(TRELLIS_TEST_SERVER,
                     {{"GoMaxProcs", 1}, {"DbMaxOpenConns", 1}, {"DbWaitTimeout", 1}});
  HttpClient slow(server.Port());
  slow.Send("GET /_test/db/sleep HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(WaitUntilSleeping(server));
  const auto refused = testing_support::Get(server.Port(), "/_test/db/one");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.body, "database: no connection free within 1s");
  EXPECT_EQ(slow.Read().body, "0");
  EXPECT_EQ(testing_support::Get(server.Port(), "/_test/db/one").body, "1");
}

// A database node that stops answering (stopped, or behind a network that drops packets) costs a
// database page the read limit, never the pages that do not use it, and the service comes back
// by itself once the node answers again.
TEST(Database, FrozenNodeCostsADatabasePageTheReadLimitOnly) {
  TcpProxy proxy(orm::test_db::ScratchDatabase::TcpAddress());
  orm::test_db::ScratchDatabase db;
  const std::string account = db.Source().substr(db.Source().find('*'));  // "*db/user/password"
  ScratchSite server(
      TRELLIS_TEST_SERVER,
      {{"GoMaxProcs", 1}, {"DbReadTimeout", 1}, {"DbSource", "tcp:" + proxy.Address() + account}});
  ASSERT_EQ(testing_support::Get(server.Port(), "/_test/db/one").body, "1");

  proxy.Freeze();
  for (int round = 0; round < 2; ++round) {
    // The first round meets the pooled connection, the second a new one whose log-in the
    // frozen node never answers.
    const auto started = std::chrono::steady_clock::now();
    HttpClient waiting(server.Port());
    waiting.Send("GET /_test/db/one HTTP/1.1\r\nHost: x\r\n\r\n");
    // One serving thread: the test page is answered while the database page waits.
    EXPECT_EQ(testing_support::Get(server.Port(), "/test").body, "This is a response");
    const auto answer = waiting.Read();
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(answer.status, 500) << "round " << round << ": " << answer.body;
    EXPECT_NE(answer.body.find("the server at " + proxy.Address() + " sent nothing for 1s"),
              std::string::npos)
        << "round " << round << ": " << answer.body;
    EXPECT_LT(waited, std::chrono::seconds(4)) << "round " << round;
  }

  proxy.Thaw();
  const auto answer = testing_support::Get(server.Port(), "/_test/db/one");
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, "1");
}

TEST(Database, NegativePoolSettingsEndTheStart) {
  const struct {
    std::string settings;
    std::string want_panic;
  } tests[] = {
      {"DbMaxOpenConns = -1\n", "panic: DbMaxOpenConns must not be negative: -1\n"},
      {"DbWaitTimeout = -5\n", "panic: DbWaitTimeout must not be negative: -5\n"},
      {"DbReadTimeout = -1\n", "panic: DbReadTimeout must not be negative: -1\n"},
      {"DbWriteTimeout = -1\n", "panic: DbWriteTimeout must not be negative: -1\n"},
      {"DbConnMaxLifetime = -1\n", "panic: DbConnMaxLifetime must not be negative: -1\n"},
  };
  for (const auto& test : tests) {
    RunDir dir;
    dir.Write("conf/config.ini", ServerConfig::Defaults().ToToml() + test.settings);
    ServerProcess server(dir, ServerProcess::Options{TRELLIS_TEST_SERVER, {}, false, 0});
    EXPECT_EQ(server.Wait(), 2) << test.settings;
    EXPECT_NE(server.Stderr().find("\n" + test.want_panic), std::string::npos)
        << test.settings << " gave stderr " << server.Stderr() << "; want " << test.want_panic;
    EXPECT_EQ(server.Stdout().find("listening on"), std::string::npos) << test.settings;
  }
}

}  // namespace
