/*
 * Adds each line as a separate Cookie header and looks up the cookie named s with web::FindCookie.
 * The rows fix the rules: the whole name must match, the first match wins across headers, and
 * surrounding spaces and quotes are dropped.
 */
#include "web/steps/sessions/cookie_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(CookieParserTest, FindCookie) {
  struct {
    std::vector<std::string> lines;  // one Cookie header each
    // A name without = counts as absent and gives nullopt, while "s=" is present with an empty
    // value.
    std::optional<std::string> want;
  } cases[] = {
      {{}, std::nullopt},
      {{"a=1; b=2"}, std::nullopt},
      {{"s=x"}, "x"},
      {{"a=1; s=x; b=2"}, "x"},
      {{"a=1;s=x"}, "x"},
      {{"s=first; s=second"}, "first"},
      {{"a=1", "s=first", "s=second"}, "first"},
      {{"xs=1; sx=2; s=3"}, "3"},
      {{"s=\"quoted\""}, "quoted"},
      {{"  s = spaced  ; a=1"}, "spaced"},
      {{"s="}, ""},
      {{"s; a=1"}, std::nullopt},
      {{"s=a=b"}, "a=b"},
      {{";;; s=x;"}, "x"},
  };
  for (const auto& c : cases) {
    web::HeaderMap headers;
    for (const std::string& line : c.lines) headers.Add("Cookie", line);
    // The string_view owns no bytes, so headers must stay alive while got is read.
    std::optional<std::string_view> got = web::FindCookie(headers, "s");
    std::string joined;
    for (const std::string& line : c.lines) joined += "[" + line + "]";
    ASSERT_EQ(got.has_value(), c.want.has_value()) << "FindCookie(" << joined << ", s)";
    if (got) {
      EXPECT_EQ(*got, *c.want) << "FindCookie(" << joined << ", s)";
    }
  }
}

}  // namespace
