// The guestbook started while its database refuses it: the start goes on, the pages that need
// the table fail, and once the database lets it in the first use makes the table.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "unit/orm/account_refusal.h"
#include "unit/orm/scratch_database.h"
#include "web/testkit/scratch_site.h"

namespace {

using orm::test_db::RootEngine;
using web::testkit::Response;
using web::testkit::ScratchSite;
using web::testkit::TestClient;

// Only the part of the line that stays the same; what follows it is the database's own error text.
constexpr const char* kFailureLine = "orm: table guestbook_entry not synchronised: ";

// Searches on from one character past each hit, so overlapping hits count too: "aa" is found twice
// in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

bool TableExists(const std::string& database) {
  auto found = RootEngine().Query(
      "SELECT 1 FROM `INFORMATION_SCHEMA`.`TABLES` WHERE `TABLE_SCHEMA` = ? AND `TABLE_NAME` = "
      "'guestbook_entry'",
      database);
  // Does not stop the function, since gtest's ASSERT macros need a void one; the test of found
  // below keeps a failed query from being dereferenced.
  EXPECT_TRUE(found.Ok()) << found.Err().message;
  return found && !found->rows.empty();
}

TEST(GuestbookLateDatabase, TableAppearsOnFirstUseOnceTheDatabaseLetsTheSiteIn) {
  orm::test_db::ScratchDatabase db;
  // Must come before the site starts, so that the attempt at start-up to make the table is refused
  // as well.
  orm::test_db::RefuseAccount(db);
  ScratchSite site(GUESTBOOK_BINARY, {{"TemplatePath", TRELLIS_SOURCE_DIR "/static/templates"},
                                      {"UploadDir", "uploads"},
                                      {"DbSource", db.Source()}});
  TestClient client = site.Client();
  const auto sign = [&](const std::string& message) {
    return client.PostForm("/guestbook", {{"author", "Ann"}, {"message", message}});
  };

  // Every use while refused fails; none of them logs again.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client.Get("/guestbook").status, 500) << "GET /guestbook #" << i;
    EXPECT_EQ(sign("refused").status, 500) << "POST /guestbook #" << i;
  }
  // Asked through RootEngine, so the answer does not depend on the site's own refused account.
  EXPECT_FALSE(TableExists(db.Name()));

  orm::test_db::AdmitAccount(db);
  // The first request after the account is let in is a write, so the table has to be made before
  // this insert can succeed; a GET first would hide a failure here.
  Response signed_in = sign("Hello again");
  EXPECT_EQ(signed_in.status, 303) << signed_in.body;
  EXPECT_TRUE(TableExists(db.Name()));
  Response page = client.Get("/guestbook");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Hello again"), std::string::npos) << page.body;

  // Read after the last request, so the counts below cover the start, the six refused requests and
  // the recovery together: one failure line and one success line in all.
  const std::string log = site.Process().Stderr();
  EXPECT_EQ(Occurrences(log, kFailureLine), 1u) << log;
  EXPECT_EQ(Occurrences(log, "orm: table guestbook_entry synchronised\n"), 1u) << log;
}

}  // namespace
