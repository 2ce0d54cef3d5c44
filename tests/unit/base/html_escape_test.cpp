/*
 * Compares EscapeHtml with the exact text wanted for a few inputs; the last row shows that an
 * entity already in the input has its ampersand escaped again.
 */
#include "base/html_escape.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(EscapeHtml, Characters) {
  struct {
    std::string input;
    std::string want;
  } cases[] = {
      {"", ""},
      {"plain text: 1 + 2 = 3", "plain text: 1 + 2 = 3"},
      {"<script>alert('x & \"y\"')</script>",
       "&lt;script&gt;alert(&#39;x &amp; &#34;y&#34;&#39;)&lt;/script&gt;"},
      {"&amp;", "&amp;amp;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeHtml(c.input), c.want) << "EscapeHtml(" << c.input << ")";
  }
}

}  // namespace
}  // namespace base
