// A read form's files that the site does not keep are removed from the upload folder.
#include "web/toolkit/multipart_form.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "unit/web/toolkit/upload_test_directory.h"

namespace {

// FormOf makes a form whose files a, b and c are in the folder.
web::MultipartForm FormOf(const web::UploadTestDirectory& dir) {
  web::MultipartForm form;
  for (const std::string name : {"a", "b", "c"}) {
    std::ofstream(dir.Path() + "/" + name) << name;
    web::UploadedFile file;
    file.field = "image";
    file.path = dir.Path() + "/" + name;
    form.files.push_back(file);
  }
  return form;
}

TEST(MultipartFormRemoveFiles, RemovesAllButTheKeptOne) {
  const struct {
    std::string label;
    int keep;  // index of the kept file, -1 for none
    std::vector<std::string> want_left;
  } cases[] = {{"none kept", -1, {}}, {"the first kept", 0, {"a"}}, {"the last kept", 2, {"c"}}};
  for (const auto& c : cases) {
    web::UploadTestDirectory dir;
    const web::MultipartForm form = FormOf(dir);
    form.RemoveFiles(c.keep < 0 ? nullptr : &form.files[static_cast<std::size_t>(c.keep)]);
    EXPECT_EQ(dir.Entries(), c.want_left) << c.label;
    form.RemoveFiles();  // again, with the files gone: nothing to complain about
    EXPECT_EQ(dir.Entries(), std::vector<std::string>()) << c.label;
  }
}

// A file field left empty arrives as a file of no bytes, which File passes over.
TEST(MultipartFormFile, IsTheFirstFileOfTheFieldThatHoldsBytes) {
  web::MultipartForm form;
  form.files = {
      {.field = "image", .client_name = "", .content_type = "", .path = "/u/1", .size = 0},
      {.field = "other", .client_name = "a", .content_type = "", .path = "/u/2", .size = 3},
      {.field = "image", .client_name = "b", .content_type = "", .path = "/u/3", .size = 5}};
  ASSERT_NE(form.File("image"), nullptr);
  EXPECT_EQ(form.File("image")->path, "/u/3");
  EXPECT_EQ(form.File("other")->path, "/u/2");
  form.files.pop_back();
  EXPECT_EQ(form.File("image"), nullptr);
  EXPECT_EQ(form.File("none"), nullptr);
}

}  // namespace
