// An upload served back: by its generated name only, typed by its bytes, never sniffed again.
#include "web/toolkit/served_upload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/response_recorder.h"
#include "unit/web/toolkit/upload_test_directory.h"

namespace {

using testing_support::MakeRequest;
using testing_support::ResponseRecorder;

// The length 16 is given because the bytes hold zeros: 8 of signature, 4 of chunk length and 4 of
// chunk name. Without it the string would end at the first zero, after 8 bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "pixels";
constexpr char kName[] = "0123456789abcdef0123456789abcdef";

class ServeUploadTest : public testing::Test {
 protected:
  // The upload is stored under a name with no extension, so nothing but its bytes can tell its
  // type. The file notes.txt really exists, so its refusal cannot be put down to a missing file.
  void SetUp() override {
    std::ofstream(dir_.Path() + "/" + kName, std::ios::binary) << kPng;
    std::ofstream(dir_.Path() + "/notes.txt") << "not an upload";
  }

  // Serve answers the method with the name, and says whether it did.
  bool Serve(std::string_view name, std::string method = "GET") {
    // Each call gets a new tracker, but the recorder is the fixture's and keeps what earlier calls
    // in the same test wrote.
    web::ResponseTracker tracker(recorder_);
    return web::ServeUpload(tracker, MakeRequest(std::move(method), "/images/x"), dir_.Path(),
                            name);
  }

  web::UploadTestDirectory dir_;
  ResponseRecorder recorder_;
};

TEST_F(ServeUploadTest, ServesTheFileTypedByItsBytes) {
  ASSERT_TRUE(Serve(kName));
  EXPECT_EQ(recorder_.status, 200);
  EXPECT_EQ(recorder_.body, kPng);
  EXPECT_EQ(recorder_.sent_headers.Get("Content-Type"), "image/png");
  EXPECT_EQ(recorder_.sent_headers.Get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(recorder_.sent_headers.Get("Content-Security-Policy"), "default-src 'none'; sandbox");
  // The length counts the zeros too: 16 header bytes and the 6 of "pixels" make 22.
  EXPECT_EQ(recorder_.sent_headers.Get("Content-Length"), std::to_string(kPng.size()));
}

TEST_F(ServeUploadTest, HeadSendsNoBody) {
  ASSERT_TRUE(Serve(kName, "HEAD"));
  EXPECT_EQ(recorder_.status, 200);
  EXPECT_EQ(recorder_.body, "");
}

// Names the reader never gives, and names of nothing, are refused before anything is written.
TEST_F(ServeUploadTest, RefusesOtherNamesWritingNothing) {
  // The link leads to a good upload and both names use only hex digits, so these two entries exist
  // and differ from kName in length and in kind.
  ASSERT_EQ(::symlink((dir_.Path() + "/" + kName).c_str(), (dir_.Path() + "/abc").c_str()), 0);
  ASSERT_EQ(::mkdir((dir_.Path() + "/def").c_str(), 0700), 0);
  const std::string names[] = {"",
                               "notes.txt",
                               "../" + std::string(kName),
                               "0123ABCD",
                               "0123456789abcdef0123456789abcdee",
                               "abc",
                               "def"};
  for (const std::string& name : names) {
    EXPECT_FALSE(Serve(name)) << name;
    // A status of 0 means the recorder was never written to, which leaves the caller free to send
    // its own answer.
    EXPECT_EQ(recorder_.status, 0) << name;
    EXPECT_EQ(recorder_.body, "") << name;
  }
}

}  // namespace
