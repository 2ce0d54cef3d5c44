/*
 * Checks that NextPath hands back a target that is a path of this site and replaces other input
 * with the fallback, which is "/" when the caller gives none.
 */
#include "web/steps/sign_in/next_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NextPath, TakesOnlyAPathOfThisSite) {
  struct {
    // A std::string with an explicit length keeps all 15 characters of the row with an embedded
    // NUL; built from the bare literal it would end after the first slash.
    std::string next;
    std::string want;
  } cases[] = {
      {"/notes", "/notes"},
      {"/notes?page=2&q=a%26b", "/notes?page=2&q=a%26b"},
      {"/", "/"},
      {"", "/home"},
      {"notes", "/home"},
      {"//evil.example", "/home"},
      {"//evil.example/notes", "/home"},
      {"https://evil.example", "/home"},
      {"javascript:alert(1)", "/home"},
      {"/\\evil.example", "/home"},
      {"\\\\evil.example", "/home"},
      {"/notes\\..\\x", "/home"},
      {"/\t/evil.example", "/home"},
      {"/\n/evil.example", "/home"},
      {std::string("/\0/evil.example", 15), "/home"},
      {"/\x7f", "/home"},
      {" /notes", "/home"},
  };
  // Browsers treat a backslash in a web address like a slash and drop tabs and line breaks, so
  // "/\" or a slash, a tab and a slash would act like "//" and name another host.
  for (const auto& c : cases) {
    EXPECT_EQ(web::NextPath(c.next, "/home"), c.want) << "NextPath(\"" << c.next << "\")";
  }
  EXPECT_EQ(web::NextPath("//evil.example"), "/") << "the fallback when none is given";
}

}  // namespace
