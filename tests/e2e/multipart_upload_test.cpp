// Multipart uploads over real sockets against the built test server: the files land in the run
// directory's uploads/ under names of their own with the bytes sent, and a refused or broken
// body leaves none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::ParsedResponse;
using testing_support::TestServer;

// The boundary has four leading dashes, and a delimiter in the body puts two more in front, which
// is why Part and kEnd write six.
constexpr std::string_view kType = "multipart/form-data; boundary=----b0undary";

// The disposition text is pasted into the header as it is, so a caller can add a further header
// after a "\r\n", as the picture row does with Content-Type. The CRLF after the content belongs to
// the next delimiter and is not part of the file.
std::string Part(std::string_view disposition, std::string_view content) {
  return "------b0undary\r\nContent-Disposition: form-data; " + std::string(disposition) +
         "\r\n\r\n" + std::string(content) + "\r\n";
}
// The two dashes at the end mark the last boundary. Part never adds it, so a body is complete only
// when kEnd is appended; one row leaves it out on purpose.
const std::string kEnd = "------b0undary--\r\n";

class MultipartUpload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    server_->dir.Mkdir("uploads");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static std::filesystem::path Uploads() { return server_->dir.Path() + "/uploads"; }

  // ClearUploads empties uploads/ for the next case.
  static void ClearUploads() {
    for (const auto& entry : std::filesystem::directory_iterator(Uploads())) {
      std::filesystem::remove(entry.path());
    }
  }

  static TestServer* server_;
};
TestServer* MultipartUpload::server_ = nullptr;

TEST_F(MultipartUpload, Table) {
  // 300 << 10 is 307200, the size that the first row expects in the answer. The repeated byte lies
  // outside ASCII, so the content has to be carried as raw bytes.
  const std::string picture(300 << 10, '\x89');
  struct {
    std::string name;
    std::string body;
    // The first delimiter is 14 characters long, so 10 cuts inside it; 60 falls within the word
    // "filename" of the Content-Disposition line.
    std::size_t split_at;  // the body is sent in two writes, a pause between; 0: in one
    int want_status;
    // Only the start is compared because the stored name that follows is chosen by the server and
    // cannot be known here.
    std::string want_body;  // the answer's start
    std::size_t want_files;
  } cases[] = {
      {"field and two files",
       Part("name=\"title\"", "héllo 😀") +
           Part("name=\"pic\"; filename=\"../../etc/passwd\"\r\nContent-Type: image/png", picture) +
           Part("name=\"doc\"; filename=\"a \\\"q\\\".txt\"", "") + kEnd,
       0, 200, "field title=héllo 😀\nfile pic ../../etc/passwd image/png 307200 ", 2},
      {"boundary split across writes", Part("name=\"a\"", "1") + kEnd, 10, 200, "field a=1\n", 0},
      {"body cut inside the part's header", Part("name=\"f\"; filename=\"x\"", "abc") + kEnd, 60,
       200, "file f x application/octet-stream 3 ", 1},
      {"file over its limit",
       Part("name=\"f\"; filename=\"big\"", std::string((1 << 20) + 1, 'x')) + kEnd, 0, 413,
       "the file of field \"f\" is larger", 0},
      {"missing final boundary", Part("name=\"f\"; filename=\"x\"", "abc"), 0, 400,
       "the multipart body ends before its last boundary", 0},
      {"LF line ends", "------b0undary\nContent-Disposition: form-data; name=a\n\n1\n" + kEnd, 0,
       400, "", 0},
  };
  for (const auto& c : cases) {
    HttpClient client(server_->port);
    const std::string head =
        "POST /_test/upload HTTP/1.1\r\nHost: x\r\nContent-Type: " + std::string(kType) +
        "\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n";
    if (c.split_at == 0) {
      client.Send(head + c.body);
    } else {
      client.Send(head + c.body.substr(0, c.split_at));
      // The pause makes it likely that the server reads the two pieces separately; sent back to
      // back they could arrive as one.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      client.Send(c.body.substr(c.split_at));
    }
    ParsedResponse got = client.Read();
    EXPECT_EQ(got.status, c.want_status) << "POST(" << c.name << ") = " << got.status << " "
                                         << got.body.substr(0, 200) << "; want " << c.want_status;
    EXPECT_TRUE(got.body.starts_with(c.want_body))
        << "POST(" << c.name << ") = " << got.body.substr(0, 200) << "; want " << c.want_body;
    std::vector<std::string> stored;
    for (const auto& entry : std::filesystem::directory_iterator(Uploads())) {
      struct stat status {};
      ::stat(entry.path().c_str(), &status);
      // The mask drops the file type bits and leaves the permissions: read and write for the owner
      // alone. The struct starts zeroed, so a failed stat gives mode 0 and fails this check.
      EXPECT_EQ(status.st_mode & 0777, 0600u) << "POST(" << c.name << "): " << entry.path();
      const std::string name = entry.path().filename().string();
      // The space before and the newline after make the stored name match as the whole last word
      // of a line, not as a piece of a longer one.
      EXPECT_NE(got.body.find(" " + name + "\n"), std::string::npos)
          << "POST(" << c.name << ") stored " << name << ", which the answer does not name";
      stored.push_back(name);
    }
    EXPECT_EQ(stored.size(), c.want_files)
        << "POST(" << c.name << ") left " << stored.size() << " files; want " << c.want_files;
    // The count is checked first, because without the stored file the search below could find
    // nothing and the offset would be meaningless.
    if (c.name == "field and two files" && c.want_files == stored.size()) {
      // 17 is the length of "image/png 307200 ", so at points to the first character of the stored
      // name, which runs to the end of the line.
      std::size_t at = got.body.find("image/png 307200 ") + 17;
      const std::string name = got.body.substr(at, got.body.find('\n', at) - at);
      EXPECT_EQ(testing_support::ReadFile((Uploads() / name).string()), picture)
          << "POST(" << c.name << "): the stored picture differs from the one sent";
    }
    // A failed EXPECT does not stop the loop, so files left by one row are removed here and the
    // next row's count starts from zero.
    ClearUploads();
  }
}

// The server stops reading a body its form refused; what is left of it, being small, is read
// past, and the next request on the connection is served.
TEST_F(MultipartUpload, ARefusedFormLeavesTheConnectionUsable) {
  // A file name of 70 << 10 = 71680 characters pushes the part's header past 64 KiB, so the
  // refusal comes from the header and not from the size of the file, which is one byte.
  const std::string body =
      Part("name=\"f\"; filename=\"" + std::string(70 << 10, 'n') + "\"", "x") + kEnd;
  HttpClient client(server_->port);
  client.Send("POST /_test/upload HTTP/1.1\r\nHost: x\r\nContent-Type: " + std::string(kType) +
              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  ParsedResponse refused = client.Read();
  EXPECT_EQ(refused.status, 413) << "POST(64 KiB+ part header) = " << refused.status << " "
                                 << refused.body << "; want 413";
  client.Send("GET /_test/hostile/marker HTTP/1.1\r\nHost: x\r\n\r\n");
  ParsedResponse next = client.Read();
  EXPECT_EQ(next.body, "marker") << "GET after the refused form = " << next.status << " "
                                 << next.body << "; want marker";
}

}  // namespace
