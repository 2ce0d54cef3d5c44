// A site's upload folder is made at start, or its start fails saying why.
#include "web/toolkit/upload_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "unit/web/toolkit/upload_test_directory.h"

namespace {

TEST(UploadFolder, MakesTheFolderOrSaysWhyNot) {
  web::UploadTestDirectory dir;
  // A plain file cannot have children, so making a-file/uploads fails whatever rights the test
  // runs with.
  std::ofstream(dir.Path() + "/a-file") << "x";
  const struct {
    std::string label, path;
    bool want_made;
  } cases[] = {
      {"a new folder and its parent", dir.Path() + "/var/uploads", true},
      {"a folder that is there", dir.Path(), true},
      {"a file in the way", dir.Path() + "/a-file/uploads", false},
      {"no path", "", false},
  };
  for (const auto& c : cases) {
    const base::Result<void> made = web::UploadFolder(c.path).Make();
    EXPECT_EQ(made.Ok(), c.want_made) << c.label << ": " << (made ? "" : made.Err().message);
    if (c.want_made) {
      EXPECT_TRUE(std::filesystem::is_directory(c.path)) << c.label;
    } else if (!c.path.empty()) {
      // The message must name the path that failed. The empty path is left out because find("")
      // matches at 0 in any text, so the check would prove nothing.
      EXPECT_NE(made.Err().message.find(c.path), std::string::npos) << c.label;
    }
  }
}

}  // namespace
