/*
 * Checks that reading a file returns its exact bytes and that a failed read returns no value and
 * leaves the cause in errno. Both tests work on real files in a temporary run directory.
 */
#include "base/file_contents.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/run_dir.h"

namespace {

TEST(FileContentsTest, ReadsEveryByte) {
  std::string large(300 * 1024, 'x');  // many reads' worth
  // Puts varying bytes at intervals (0 at 0, 253 at 4093, 250 at 8186), so a lost or reordered
  // block shows up even when the size is right.
  for (std::size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>(i % 256);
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
    const std::optional<std::string> got = base::ReadFileContents(dir.Path() + "/file");
    // ASSERT stops the test here, because the lines below dereference got.
    ASSERT_TRUE(got) << "ReadFileContents(" << c.label << ") failed: " << std::strerror(errno);
    EXPECT_EQ(got->size(), c.content.size()) << "ReadFileContents(" << c.label << ") size";
    // Compared inside EXPECT_TRUE so that a failure does not print 300 KiB of content.
    EXPECT_TRUE(*got == c.content) << "ReadFileContents(" << c.label << ") differs from the file";
  }
}

// Callers tell a missing file from an unreadable one by errno, which must survive the closing of
// the descriptor.
TEST(FileContentsTest, FailureLeavesErrno) {
  testing_support::RunDir dir;
  dir.Mkdir("folder");
  struct {
    std::string label;
    std::string path;
    int want_errno;
  } cases[] = {
      {"missing", dir.Path() + "/absent", ENOENT},
      {"under a missing folder", dir.Path() + "/absent/file", ENOENT},
      {"directory", dir.Path() + "/folder", EISDIR},
      {"empty path", "", ENOENT},
  };
  for (const auto& c : cases) {
    // Cleared so that a value left by an earlier call cannot pass for the expected one.
    errno = 0;
    const std::optional<std::string> got = base::ReadFileContents(c.path);
    // Saved at once, since building the messages below may itself change errno.
    const int got_errno = errno;
    EXPECT_FALSE(got) << "ReadFileContents(" << c.label << ") = \"" << got.value_or("")
                      << "\"; want a failure";
    EXPECT_EQ(got_errno, c.want_errno)
        << "ReadFileContents(" << c.label << ") errno = " << std::strerror(got_errno) << "; want "
        << std::strerror(c.want_errno);
  }
}

}  // namespace
