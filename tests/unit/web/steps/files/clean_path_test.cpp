#include "web/steps/files/clean_path.h"

#include <gtest/gtest.h>

#include <boost/url/pct_string_view.hpp>

namespace web {
namespace {

using namespace std::string_literals;

// A ".." removes the element before it. At the root it vanishes, as in "/../x" to "/x", but at the
// start of a relative path it has to stay: in "a/../.." the first ".." cancels "a" and the second
// remains, giving "..". A path that cancels out entirely becomes ".", never an empty string.
TEST(CleanPath, Table) {
  struct {
    std::string_view input;
    std::string_view want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"/abc/def/", "/abc/def"},
      {"a//b///c", "a/b/c"},
      {"/./a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/../../c", "/c"},
      {"/../x", "/x"},
      {"/../../..", "/"},
      {"/a/../../x", "/x"},
      {"..", ".."},
      {"../../a", "../../a"},
      {"a/../..", ".."},
      {"a/..", "."},
      {"../a/../b", "../b"},
      {"/...", "/..."},
      {"/a/..b/c..", "/a/..b/c.."},
      {"/a\\..\\b", "/a\\..\\b"},
  };
  for (const auto& c : cases) {
    std::string got = CleanPath(c.input);
    EXPECT_EQ(got, c.want) << "CleanPath(\"" << c.input << "\") = " << got << "; want " << c.want;
  }
}

TEST(PathInDirectory, NeverLeavesTheDirectory) {
  // Names arrive percent-decoded by the HTTP layer; decode here the way it does.
  auto decoded = [](std::string_view path) {
    return std::string(boost::urls::pct_string_view(path).decode());
  };
  struct {
    std::string name;
    std::optional<std::string> want;
  } cases[] = {
      {"/x.css", "/srv/site/x.css"},
      {"/", "/srv/site/"},
      {"", "/srv/site/"},
      {"x.css", "/srv/site/x.css"},
      {"/css/site.css", "/srv/site/css/site.css"},
      {"/.hidden", "/srv/site/.hidden"},
      {"/../x", "/srv/site/x"},
      {decoded("/%2e%2e/x"), "/srv/site/x"},
      {decoded("/..%2fx"), "/srv/site/x"},
      {decoded("/%2e%2e%2f%2e%2e%2fetc/passwd"), "/srv/site/etc/passwd"},
      {"/a/../../x", "/srv/site/x"},
      {"../../../../etc/passwd", "/srv/site/etc/passwd"},
      {"//x", "/srv/site/x"},
      {"//etc/passwd", "/srv/site/etc/passwd"},
      {"/a/./b/../c", "/srv/site/a/c"},
      // A backslash is an ordinary character on Linux: "\..\" is one odd name, not a climb.
      {"/\\..\\x", "/srv/site/\\..\\x"},
      {"\\..\\..\\x", "/srv/site/\\..\\..\\x"},
      {"/..\\../x", "/srv/site/..\\../x"},
      {"/x\0.css"s, std::nullopt},
      {decoded("/x%00.css"), std::nullopt},
      {"/x\0"s, std::nullopt},
      // Names that are clean already are copied; each of these breaks that in one place.
      {"/a.b/c.d", "/srv/site/a.b/c.d"},
      {"/a/", "/srv/site/a"},
      {"/a/b//", "/srv/site/a/b"},
      {"/a//b", "/srv/site/a/b"},
      {"/a/.", "/srv/site/a"},
      {"/a/..", "/srv/site/"},
      {"/a/.../b", "/srv/site/a/.../b"},
      {"/a/..b", "/srv/site/a/..b"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> got = PathInDirectory("/srv/site", c.name);
    EXPECT_EQ(got, c.want) << "PathInDirectory(\"/srv/site\", " << testing::PrintToString(c.name)
                           << ") = " << (got ? *got : "nothing") << "; want "
                           << (c.want ? *c.want : "nothing");
    if (got) {
      EXPECT_TRUE(got->starts_with("/srv/site/")) << *got;
      EXPECT_EQ(got->find("/../"), std::string::npos) << *got;
    }
  }
}

TEST(PathInDirectory, DirectoryForms) {
  struct {
    std::string_view directory;
    std::string_view name;
    std::string_view want;
  } cases[] = {
      {"/srv/site/", "/x", "/srv/site/x"},
      {"/srv/site//", "/../x", "/srv/site/x"},
      {"/", "/../x", "/x"},
      {"", "/x", "./x"},
      {"rel", "../x", "rel/x"},
      {"rel", "/x", "rel/x"},
      {"/", "/x", "/x"},
      {"/", "/", "/"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> got = PathInDirectory(c.directory, c.name);
    EXPECT_EQ(got, std::string(c.want))
        << "PathInDirectory(\"" << c.directory << "\", \"" << c.name
        << "\") = " << (got ? *got : "nothing") << "; want " << c.want;
  }
}

}  // namespace
}  // namespace web
