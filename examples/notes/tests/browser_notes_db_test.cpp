// The notes site in headless Chromium, driven through its pages by tests/browser/notes_flow.cjs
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

const std::string kFlowDir = TRELLIS_SOURCE_DIR "/examples/notes/tests/browser";
const web::testkit::SiteSettings kNotes = {{"TemplatePath", TRELLIS_SOURCE_DIR "/static/templates"},
                                           {"UploadDir", "uploads"}};

TEST(NotesInBrowser, SignsUpAndSavesANoteWithAnImage) {
  if (auto missing = testing_support::BrowserFlowMissing(kFlowDir)) GTEST_SKIP() << *missing;
  ScratchSite server(NOTES_BINARY, kNotes);
  const auto flow = testing_support::RunBrowserFlow(kFlowDir, "notes_flow.cjs", server.Port());
  EXPECT_EQ(flow.status, 0) << "notes_flow.cjs said:\n" << flow.said;

  // The one note, its owner's, with its image.
  auto rows = orm::test_db::RootEngine().Query(
      "SELECT `account`.`name`, `note`.`image` IS NOT NULL FROM `" + server.Database().Name() +
      "`.`note` JOIN `" + server.Database().Name() + "`.`account` ON `account`.`id` = `owner`");
  ASSERT_TRUE(rows.Ok()) << rows.Err().message;
  const std::vector<std::vector<std::optional<std::string>>> want = {{"Ann \xF0\x9F\x8E\x89", "1"}};
  EXPECT_EQ(rows->rows, want);
}

}  // namespace
