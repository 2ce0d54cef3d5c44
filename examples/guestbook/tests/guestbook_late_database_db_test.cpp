// The guestbook started while its database refuses it: the start goes on, the pages that need
// the table fail, and once the database lets it in the first use makes the table.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/http_client.h"
#include "support/server_process.h"
#include "unit/orm/account_refusal.h"
#include "unit/orm/scratch_database.h"

namespace {

using orm::test_db::RootEngine;
using testing_support::HttpClient;
using testing_support::ParsedResponse;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

// The guestbook's templates from the sources.
const std::string kSiteSettings =
    "TemplatePath = \"" TRELLIS_SOURCE_DIR "/static/templates\"\nUploadDir = \"uploads\"\n";

// The text stops before the reason, so counting it finds the line whatever error the database
// gave.
constexpr const char* kFailureLine = "orm: table guestbook_entry not synchronised: ";

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one character past the last match, not past its end, so overlapping matches
  // count too: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Asks through the root engine rather than the scratch database's own account, so the answer can
// be had while that account is refused.
bool TableExists(const std::string& database) {
  auto found = RootEngine().Query(
      "SELECT 1 FROM `INFORMATION_SCHEMA`.`TABLES` WHERE `TABLE_SCHEMA` = ? AND `TABLE_NAME` = "
      "'guestbook_entry'",
      database);
  EXPECT_TRUE(found.Ok()) << found.Err().message;
  // EXPECT_TRUE records a failed query but does not stop the function, so the result is tested
  // again before its rows are read.
  return found && !found->rows.empty();
}

ParsedResponse Sign(int port, const std::string& form) {
  HttpClient client(port);
  // The Origin matches the Host, so the post reads as coming from the site itself. The form goes
  // out as given, so callers must pass it already URL-encoded.
  client.Send("POST /guestbook HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
              std::to_string(form.size()) + "\r\n\r\n" + form);
  return client.Read();
}

TEST(GuestbookLateDatabase, TableAppearsOnFirstUseOnceTheDatabaseLetsTheSiteIn) {
  orm::test_db::ScratchDatabase db;
  // The refusal has to be in place before the server is launched, or the start could already make
  // the table.
  orm::test_db::RefuseAccount(db);
  ServerConfig config = ServerConfig::Defaults();
  // Both settings get the scratch database, so the test does not depend on which of them the
  // server reads.
  config.values["DbSource"] = config.values["DbSourceDevMode"] = db.Source();
  const int port = std::stoi(config.values["ServerPort"]);
  RunDir dir;
  dir.Write("conf/config.ini", config.ToToml() + kSiteSettings);
  ServerProcess server(dir, ServerProcess::Options{GUESTBOOK_BINARY, {}, true, port});

  // Every use while refused fails; none of them logs again.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(HttpClient(port).Request("GET", "/guestbook").status, 500) << "GET /guestbook #" << i;
    EXPECT_EQ(Sign(port, "author=Ann&message=refused").status, 500) << "POST /guestbook #" << i;
  }
  EXPECT_FALSE(TableExists(db.Name()));

  orm::test_db::AdmitAccount(db);
  // The first use after admission is a post, so this one request has to make the table and also
  // store the entry that the page is then searched for. The plus sign in the form stands for the
  // space in "Hello again".
  ParsedResponse signed_in = Sign(port, "author=Ann&message=Hello+again");
  EXPECT_EQ(signed_in.status, 303) << signed_in.body;
  EXPECT_TRUE(TableExists(db.Name()));
  ParsedResponse page = HttpClient(port).Request("GET", "/guestbook");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Hello again"), std::string::npos) << page.body;

  const std::string log = server.Stderr();
  // One line has to cover the failed start and the six refused requests, three GETs and three
  // POSTs.
  EXPECT_EQ(Occurrences(log, kFailureLine), 1u) << log;
  EXPECT_EQ(Occurrences(log, "orm: table guestbook_entry synchronised\n"), 1u) << log;
}

}  // namespace
