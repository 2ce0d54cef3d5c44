// The guestbook in headless Chromium, driven through its pages by tests/browser/guestbook_flow.cjs
// (which the setup script installs the driver of). Screenshots are saved in screenshots/ under
// the test's build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/browser_flow.h"
#include "unit/orm/scratch_database.h"
#include "web/testkit/scratch_site.h"

namespace {

using web::testkit::ScratchSite;

const std::string kFlowDir = TRELLIS_SOURCE_DIR "/examples/guestbook/tests/browser";
const web::testkit::SiteSettings kSiteSettings = {
    {"TemplatePath", TRELLIS_SOURCE_DIR "/static/templates"}, {"UploadDir", "uploads"}};

TEST(GuestbookInBrowser, SignsFollowsUploadsAndRefusesAnotherSitesForm) {
  if (auto missing = testing_support::BrowserFlowMissing(kFlowDir)) GTEST_SKIP() << *missing;
  ScratchSite server(GUESTBOOK_BINARY, kSiteSettings);
  const auto flow = testing_support::RunBrowserFlow(kFlowDir, "guestbook_flow.cjs", server.Port());
  EXPECT_EQ(flow.status, 0) << "guestbook_flow.cjs said:\n" << flow.said;

  // The visitor's two entries, one with its picture; nothing from the other site.
  auto rows = orm::test_db::RootEngine().Query("SELECT `author`, `picture` IS NOT NULL FROM `" +
                                               server.Database().Name() +
                                               "`.`guestbook_entry` ORDER BY `id`");
  ASSERT_TRUE(rows.Ok()) << rows.Err().message;
  const std::vector<std::vector<std::optional<std::string>>> want = {
      {"Ann \xF0\x9F\x8E\x89", "0"},
      {"Pia", "1"},
  };
  EXPECT_EQ(rows->rows, want);
}

}  // namespace
