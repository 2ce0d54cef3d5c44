/*
 * Checks how DevelopmentPage marks up a list of stack frames. Frames from the site's own sources
 * go into a highlighted span, and runs of other frames are folded into a details element with a
 * count. Each row gives the frames and the exact markup wanted, and the page is then stripped of
 * its tags to show that the markup neither adds to nor drops any of the listing's text.
 */
#include "web/steps/recovery/development_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/html_escape.h"
#include "support/markup_text.h"

namespace web {
namespace {

using testing_support::WithoutTags;

// Both paths lie below the source directory, so sharing that root is not enough to count as the
// site: examples/ does, src/ does not.
const std::string kSite = std::string(TRELLIS_SOURCE_DIR) + "/examples/site/pages.cpp";
const std::string kLibrary = std::string(TRELLIS_SOURCE_DIR) + "/src/web/pipeline/handler.h";

// Line, address and function are fixed, as the rows differ only in the file, which decides the
// kind of frame, and in the text shown.
ListedFrame Frame(const std::string& file, const std::string& text) {
  return ListedFrame{StackFrame{file, 1, 0x10, "f"}, text};
}

// ListingBlock is the markup of the page's second preformatted block.
std::string ListingBlock(const std::string& page) {
  const std::string open = "</pre>\n<pre>";
  std::size_t start = page.find(open);
  if (start == std::string::npos) return "(no listing block)";
  start += open.size();
  // The last closing tag ends the block. Frame text is escaped on the page, so it cannot contain
  // that tag itself.
  return page.substr(start, page.rfind("</pre>") - start);
}

// Neighbouring frames of one kind share an element, and the order of the frames is kept. A frame
// with no file name counts as a library frame: in the first row it is the third of "3 library
// frames".
TEST(DevelopmentPage, SiteFramesFirstLibraryFramesFolded) {
  const std::string kFold = R"(<details class="library"><summary data-label=")";
  struct {
    std::string name;
    std::vector<ListedFrame> frames;
    std::string want;
    // False for the rows without a site frame, where nothing is marked or folded and the extra
    // style rules are left out.
    bool want_frame_style = true;
  } cases[] = {
      {"site frame, then a run of library frames",
       {Frame(kSite, "site:1\n\tFail: throw x;\n"), Frame(kLibrary, "lib:1\n"),
        Frame("/usr/include/c++/12/bits/invoke.h", "invoke:2\n"), Frame("", "?:0 (0x1)\n")},
       R"(<span class="site">site:1)"
       "\n\tFail: throw x;\n</span>" +
           kFold +
           R"(3 library frames"></summary>lib:1)"
           "\ninvoke:2\n?:0 (0x1)\n</details>"},
      {"thrown inside a library: its frames folded before the site's",
       {Frame("/usr/include/nlohmann/json.hpp", "json:1\n"), Frame(kSite, "site:2\n"),
        Frame(kSite, "site:3\n"), Frame(kLibrary, "lib:4\n")},
       kFold +
           R"(1 library frame"></summary>json:1)"
           "\n</details>" +
           R"(<span class="site">site:2)"
           "\nsite:3\n</span>" +
           kFold +
           R"(1 library frame"></summary>lib:4)"
           "\n</details>"},
      {"bytes that are not UTF-8, and a long line, pass as they are",
       {Frame(kSite, "\xff\xfe" + std::string(70000, 'a') + "\n")},
       R"(<span class="site">)"
       "\xff\xfe" +
           std::string(70000, 'a') + "\n</span>"},
      {"no frame of the site: nothing folded",
       {Frame(kLibrary, "lib:1\n"), Frame("", "?:0 (0x2)\n")},
       "lib:1\n?:0 (0x2)\n",
       false},
      {"text escaped in either kind",
       {Frame(kSite, "<a>:1\n\tF<T>: if (a && b) s = \"'\";\n"),
        Frame(kLibrary, "\tstd::function<void ()>: x\n")},
       R"(<span class="site">&lt;a&gt;:1)"
       "\n\tF&lt;T&gt;: if (a &amp;&amp; b) s = &#34;&#39;&#34;;\n</span>" +
           kFold +
           R"(1 library frame"></summary>)"
           "\tstd::function&lt;void ()&gt;: x\n</details>"},
      {"no frames", {}, "", false},
  };
  for (const auto& c : cases) {
    const std::string page = DevelopmentPage("m", c.frames);
    const std::string block = ListingBlock(page);
    EXPECT_EQ(block, c.want) << c.name << ": DevelopmentPage listing = " << block << "; want "
                             << c.want;
    // The frame count sits in an attribute, so it disappears with the tags and the remaining text
    // must equal the plain listing, escaped.
    EXPECT_EQ(WithoutTags(block), base::EscapeHtml(ListingText(c.frames)))
        << c.name << ": text of the listing block";
    // Without a frame of the site the page is the plain one, its style sheet too.
    EXPECT_EQ(page.find("details.library {") != std::string::npos, c.want_frame_style)
        << c.name << ": " << page;
    EXPECT_NE(page.find("  background-color: #ffffff;\n}\n" +
                        std::string(c.want_frame_style ? ".site {" : "</style>")),
              std::string::npos)
        << c.name << ": " << page;
  }
}

}  // namespace
}  // namespace web
