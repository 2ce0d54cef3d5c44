/*
 * Checks the two ways of reading a whole file: ReadRegularFile, which returns the contents or an
 * error with message and code, and ReadFileContents, which returns the contents or nothing. Both
 * get the same paths in a scratch run directory, so the tests also show that the two agree on what
 * can be read.
 */
#include "base/file_contents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/run_dir.h"

namespace {

TEST(FileContentsTest, ReadsEveryByte) {
  std::string large(300 * 1024, 'x');  // many reads' worth
  // Marks at a step of 4093 fall at shifting offsets within 4096-byte blocks and differ from their
  // neighbours (0, then 253, then 250), so a lost, repeated or swapped chunk changes the contents.
  for (std::size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>(i % 256);
  // The row with a NUL passes its length, 7, because a string built from the bare literal would
  // end after "a".
  struct {
    std::string label;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"one line", "Port = 8080\n"},
      {"NUL and invalid UTF-8", std::string("a\0b\xff\xc0\r\n", 7)},
      {"300 KiB", large},
  };
  testing_support::RunDir dir;
  for (const auto& c : cases) {
    dir.Write("file", c.content);
    const base::Result<std::string> got = base::ReadRegularFile(dir.Path() + "/file");
    ASSERT_TRUE(got) << "ReadRegularFile(" << c.label << ") failed: " << got.Err().message;
    EXPECT_EQ(got->size(), c.content.size()) << "ReadRegularFile(" << c.label << ") size";
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 300 KiB; the size check above
    // gives the first hint.
    EXPECT_TRUE(*got == c.content) << "ReadRegularFile(" << c.label << ") differs from the file";
    const std::optional<std::string> plain = base::ReadFileContents(dir.Path() + "/file");
    EXPECT_TRUE(plain && *plain == c.content) << "ReadFileContents(" << c.label << ") differs";
  }
}

// Callers tell a missing file from an unreadable one by the code, and anything but a regular
// file is refused without a read: a FIFO nobody writes to would otherwise never answer.
TEST(FileContentsTest, FailureSaysWhy) {
  testing_support::RunDir dir;
  dir.Mkdir("folder");
  ASSERT_EQ(::mkfifo((dir.Path() + "/fifo").c_str(), 0644), 0) << std::strerror(errno);
  // The link leads to a device that reads as empty, so without a check of the file type this case
  // would look like a successful read of an empty file. The expected message names the device and
  // not the link, which means the link has to be followed.
  ASSERT_EQ(::symlink("/dev/null", (dir.Path() + "/device").c_str()), 0) << std::strerror(errno);
  struct {
    std::string label;
    std::string path;
    std::string want_message;
    int want_code;
  } cases[] = {
      {"missing", dir.Path() + "/absent", std::strerror(ENOENT), ENOENT},
      {"under a missing folder", dir.Path() + "/absent/file", std::strerror(ENOENT), ENOENT},
      {"empty path", "", std::strerror(ENOENT), ENOENT},
      {"directory", dir.Path() + "/folder", "not a regular file (a directory)", EISDIR},
      {"FIFO without a writer", dir.Path() + "/fifo", "not a regular file (a FIFO)", EINVAL},
      {"link to a device", dir.Path() + "/device", "not a regular file (a character device)",
       EINVAL},
  };
  for (const auto& c : cases) {
    const base::Result<std::string> got = base::ReadRegularFile(c.path);
    // A success has no error to inspect, so the row is reported and the remaining rows still run.
    if (got) {
      ADD_FAILURE() << "ReadRegularFile(" << c.label << ") = \"" << *got << "\"; want a failure";
      continue;
    }
    EXPECT_EQ(got.Err().message, c.want_message) << "ReadRegularFile(" << c.label << ")";
    EXPECT_EQ(got.Err().code, c.want_code) << "ReadRegularFile(" << c.label << ") code";

    // The same paths yield nothing here, and the reason is not available to the caller.
    const std::optional<std::string> plain = base::ReadFileContents(c.path);
    EXPECT_FALSE(plain) << "ReadFileContents(" << c.label << ") = \"" << plain.value_or("")
                        << "\"; want nothing";
  }
}

}  // namespace
