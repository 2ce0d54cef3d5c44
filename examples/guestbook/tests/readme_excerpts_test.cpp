// The README's site guide quotes the guestbook: every code block of its "Building a site"
// section must appear verbatim in one of the guestbook's sources, tests or templates.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_dir.h"

namespace {

using testing_support::ReadFile;

const std::string kSourceDir = TRELLIS_SOURCE_DIR;

// GuideBlocks returns the fenced code blocks of the README section "Building a site".
std::vector<std::string> GuideBlocks() {
  const std::string readme = ReadFile(kSourceDir + "/README.md");
  // The line breaks on both sides make this match the whole heading line, not a longer heading
  // that begins the same way.
  const auto start = readme.find("\n## Building a site\n");
  if (start == std::string::npos) return {};
  // The section ends at the next second-level heading; "### " does not match, as a space must
  // follow two hashes. With no later heading the length is huge and substr stops at the end of the
  // text.
  const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
  std::vector<std::string> blocks;
  for (auto open = section.find("\n```"); open != std::string::npos;) {
    // Skips the rest of the opening fence line, such as a language name.
    const auto body = section.find('\n', open + 1) + 1;
    // Starts at the line break before the body, so the closing fence of an empty block is found
    // too.
    const auto close = section.find("\n```", body - 1);
    if (close == std::string::npos) break;
    // The + 1 keeps the last line's break: with body at 10 and close at 15, six characters are
    // taken. An excerpt must therefore end where a source line ends.
    blocks.push_back(section.substr(body, close + 1 - body));
    // Steps over the four characters of the closing fence, which would otherwise be taken for the
    // next opening one.
    open = section.find("\n```", close + 4);
  }
  return blocks;
}

std::vector<std::string> GuestbookSources() {
  std::vector<std::string> sources;
  // The directory iterator does not descend into subfolders, so the tests folder is listed by
  // itself.
  for (const std::string folder : {"/examples/guestbook", "/examples/guestbook/tests"}) {
    for (const auto& file : std::filesystem::directory_iterator(kSourceDir + folder)) {
      const auto extension = file.path().extension();
      if (extension == ".h" || extension == ".cpp" || file.path().filename() == "CMakeLists.txt") {
        sources.push_back(ReadFile(file.path()));
      }
    }
  }
  for (const auto& file :
       std::filesystem::directory_iterator(kSourceDir + "/static/templates/guestbook")) {
    if (file.path().extension() == ".html") sources.push_back(ReadFile(file.path()));
  }
  return sources;
}

TEST(ReadmeExcerpts, AppearVerbatimInTheGuestbook) {
  const std::vector<std::string> blocks = GuideBlocks();
  // Without blocks the loop below would check nothing and the test would pass.
  ASSERT_FALSE(blocks.empty()) << "README.md has no code in its section \"Building a site\"";
  const std::vector<std::string> sources = GuestbookSources();
  for (const std::string& block : blocks) {
    bool found = false;
    for (const std::string& source : sources)
      found = found || source.find(block) != std::string::npos;
    EXPECT_TRUE(found)
        << "this README excerpt is not in examples/guestbook, its tests nor its templates:\n"
        << block;
  }
}

}  // namespace
