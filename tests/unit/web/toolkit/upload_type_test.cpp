// An upload's type comes from its bytes, never from the name or type the client gave it.
#include "web/toolkit/upload_type.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "unit/web/toolkit/upload_test_directory.h"

namespace {

TEST(DetectUploadType, SniffsTheStoredBytes) {
  web::UploadTestDirectory dir;
  const struct {
    std::string label, bytes, want;
  } cases[] = {
      {"a PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png"},
      {"a JPEG", "\xff\xd8\xff\xe0 JFIF", "image/jpeg"},
      {"a GIF", "GIF89a......", "image/gif"},
      {"HTML sent as image/png", "<html><script>alert(1)</script>", "text/html; charset=utf-8"},
      {"SVG, which can carry scripts", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)",
       "text/plain; charset=utf-8"},
      {"an empty file", "", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    // Every case reuses one path, so the file is truncated each time: a short case must not keep
    // the tail of a longer one. The temporary stream closes at the end of its statement, before
    // the type is read.
    const std::string path = dir.Path() + "/upload";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    // The client's claims stay the same in every case, so only the PNG agrees with them; the other
    // results show that they are ignored.
    const web::UploadedFile file{.field = "image",
                                 .client_name = "me.png",
                                 .content_type = "image/png",
                                 .path = path,
                                 .size = c.bytes.size()};
    EXPECT_EQ(web::DetectUploadType(file), c.want) << c.label;
  }
  // Nothing was written at this path. A file that cannot be read gets the generic binary type,
  // unlike an empty one, which counts as text.
  web::UploadedFile gone;
  gone.path = dir.Path() + "/removed";
  EXPECT_EQ(web::DetectUploadType(gone), "application/octet-stream");
}

}  // namespace
