// The guestbook with its database away: pages answer 503 with Retry-After and one log line
// each, and its readiness route follows the database.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/free_port.h"
#include "support/http_client.h"
#include "support/log_lines.h"
#include "support/server_process.h"
#include "unit/orm/account_refusal.h"
#include "unit/orm/scratch_database.h"

namespace {

using orm::test_db::RootEngine;
using testing_support::HttpClient;
using testing_support::LinesContaining;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

// Ready-made configuration lines, put after the generated ones when the file is written.
const std::string kSiteSettings =
    "TemplatePath = \"" TRELLIS_SOURCE_DIR "/static/templates\"\nUploadDir = \"uploads\"\n";

// Guestbook runs the guestbook on a data source.
struct Guestbook {
  // Dir writes the configuration file while the arguments of process are being evaluated, so the
  // file is in place before the server starts. Port reads config, which is already built by then.
  explicit Guestbook(const std::string& source)
      : config(Config(source)),
        process(Dir(dir, config), ServerProcess::Options{GUESTBOOK_BINARY, {}, true, Port()}) {}
  int Port() const { return std::stoi(config.values.at("ServerPort")); }

  static ServerConfig Config(const std::string& source) {
    ServerConfig config = ServerConfig::Defaults();
    // Both keys get the same source, so the site meets the same database whichever of the two it
    // reads.
    config.values["DbSource"] = config.values["DbSourceDevMode"] = source;
    return config;
  }
  // Hands back the directory it was given, which lets the write happen inside the constructor's
  // initialiser list.
  static const RunDir& Dir(const RunDir& dir, const ServerConfig& config) {
    dir.Write("conf/config.ini", config.ToToml() + kSiteSettings);
    return dir;
  }

  // The order of these three members matters: each is built from those above it, and on
  // destruction the process goes before the directory it runs in.
  ServerConfig config;
  RunDir dir;
  ServerProcess process;
};

// KillConnectionsOf ends every connection the account has open.
void KillConnectionsOf(const std::string& user) {
  auto ids =
      RootEngine().Query("SELECT ID FROM INFORMATION_SCHEMA.PROCESSLIST WHERE USER = ?", user);
  // A failure leaves only this function; the test that called it carries on.
  ASSERT_TRUE(ids) << ids.Err().message;
  for (const auto& row : ids->rows) orm::test_db::KillAndWait(row.at(0).value());
}

TEST(GuestbookUnavailable, PagesAnswer503AndTheLogHasOneLinePerRequest) {
  // The test starts no database on this port, so the site's connections there fail.
  const std::string port = std::to_string(testing_support::FreePort());
  Guestbook site("tcp:127.0.0.1:" + port + "*guestbook/guestbook/secret");
  const struct {
    const char* method;
    const char* target;
  } pages[] = {
      {"GET", "/guestbook"}, {"GET", "/guestbook/entries/1"}, {"GET", "/guestbook/entries.json"}};
  for (const auto& page : pages) {
    // The log only grows, so its length before the request marks where this request's own lines
    // begin.
    const std::size_t before = site.process.Stderr().size();
    auto answer = HttpClient(site.Port()).Request(page.method, page.target);
    EXPECT_EQ(answer.status, 503) << page.target << ": " << answer.body;
    EXPECT_EQ(answer.headers.Get("Retry-After"), "5") << page.target;
    const std::string logged = site.process.Stderr().substr(before);
    EXPECT_EQ(LinesContaining(logged, "database unavailable: ").size(), 1u) << page.target << ":\n"
                                                                            << logged;
    // The same single log line must also name the node that could not be reached, with its port.
    EXPECT_EQ(LinesContaining(logged, ", node 127.0.0.1:" + port + ")").size(), 1u) << logged;
  }
  EXPECT_EQ(site.process.Stdout().find("PANIC"), std::string::npos) << site.process.Stdout();
  auto ready = HttpClient(site.Port()).Request("GET", "/ready");
  EXPECT_EQ(ready.status, 503);
  EXPECT_EQ(ready.headers.Get("Retry-After"), "5");
}

TEST(GuestbookUnavailable, ReadinessFollowsTheDatabase) {
  orm::test_db::ScratchDatabase db;
  Guestbook site(db.Source());
  auto ready = HttpClient(site.Port()).Request("GET", "/ready");
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(ready.body, "ready");
  EXPECT_EQ(ready.headers.Get("Cache-Control"), "no-store");

  // The server refuses the site from now on and ends what it has open.
  orm::test_db::RefuseAccount(db);
  // Comes after the refusal: in the other order the site could open a new connection between the
  // two steps and still be ready.
  KillConnectionsOf(db.Name());
  EXPECT_EQ(HttpClient(site.Port()).Request("GET", "/ready").status, 503);

  orm::test_db::AdmitAccount(db);
  // The same process answers, so readiness has to come back without a restart.
  EXPECT_EQ(HttpClient(site.Port()).Request("GET", "/ready").status, 200);
}

}  // namespace
