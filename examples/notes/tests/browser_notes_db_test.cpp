// The notes site in headless Chromium, driven through its pages by tests/browser/notes_flow.cjs
// (which the setup script installs the driver of). Screenshots are saved in screenshots/ under
// the test's build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/run_dir.h"
#include "unit/orm/scratch_database.h"
#include "web/testkit/scratch_site.h"

namespace {

using testing_support::FindOnPath;
using testing_support::ProgramRun;
using web::testkit::ScratchSite;

const std::string kFlowDir = TRELLIS_SOURCE_DIR "/examples/notes/tests/browser";
const web::testkit::SiteSettings kNotes = {{"TemplatePath", TRELLIS_SOURCE_DIR "/static/templates"},
                                           {"UploadDir", "uploads"}};

TEST(NotesInBrowser, SignsUpAndSavesANoteWithAnImage) {
  const std::string node = FindOnPath("node");
  const std::string chromium = FindOnPath("chromium");
  if (node.empty() || chromium.empty() ||
      !std::filesystem::exists(kFlowDir + "/node_modules/playwright-core")) {
    GTEST_SKIP() << "needs node, chromium and " << kFlowDir
                 << "/node_modules/playwright-core: run scripts/setup";
  }
  ScratchSite server(NOTES_BINARY, kNotes);
  std::filesystem::create_directories("screenshots");
  const std::string err = std::filesystem::absolute("screenshots/notes_flow.err");
  const ProgramRun run =
      testing_support::RunProgram({node, kFlowDir + "/notes_flow.cjs", chromium,
                                   "http://localhost:" + std::to_string(server.Port()),
                                   std::filesystem::absolute("screenshots").string()},
                                  std::chrono::seconds(120), err);
  EXPECT_EQ(run.status, 0) << "notes_flow.cjs said:\n" << run.out << testing_support::ReadFile(err);

  // The one note, its owner's, with its image.
  auto rows = orm::test_db::RootEngine().Query(
      "SELECT `account`.`name`, `note`.`image` IS NOT NULL FROM `" + server.Database().Name() +
      "`.`note` JOIN `" + server.Database().Name() + "`.`account` ON `account`.`id` = `owner`");
  ASSERT_TRUE(rows.Ok()) << rows.Err().message;
  const std::vector<std::vector<std::optional<std::string>>> want = {{"Ann \xF0\x9F\x8E\x89", "1"}};
  EXPECT_EQ(rows->rows, want);
}

}  // namespace
