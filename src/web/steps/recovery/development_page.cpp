#include "web/steps/recovery/development_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "base/html_escape.h"
#include "web/diagnostics/library_frame.h"

namespace web {
namespace {

// The page: {0} is the escaped message, {1} the listing's markup, {2} the style of marked and
// folded frames when there are some.
constexpr std::string_view kPage = R"(<html>
<head>
<title>PANIC: {0}</title>
<style type="text/css">
html, body {{
  font-family: "Roboto", sans-serif;
  color: #333333;
  background-color: #ea5343;
  margin: 0px;
}}
h1 {{
  color: #d04526;
  background-color: #ffffff;
  padding: 20px;
  border-bottom: 1px dashed #2b3848;
}}
pre {{
  margin: 20px;
  padding: 20px;
  border: 2px solid #2b3848;
  background-color: #ffffff;
}}
{2}</style>
</head>
<body>
<h1>PANIC</h1>
<pre style="font-weight: bold;">{0}</pre>
<pre>{1}</pre>
</body>
</html>
)";

// The labels of folded frames come from the style sheet, so that the listing block's text is
// the listing and nothing else.
constexpr std::string_view kFrameStyle = R"(.site {
  font-weight: bold;
  color: #000000;
}
details.library {
  color: #8a8a8a;
}
details.library summary {
  cursor: pointer;
  font-style: italic;
}
details.library summary::after {
  content: attr(data-label);
}
)";

bool IsLibrary(const ListedFrame& listed) { return IsLibraryFrame(listed.frame); }

// MarkedListing is the escaped listing with the site's frames marked and the library's folded.
std::string MarkedListing(std::span<const ListedFrame> frames) {
  std::string markup;
  for (auto run = frames.begin(); run != frames.end();) {
    const bool library = IsLibrary(*run);
    auto end = std::find_if(
        run, frames.end(), [&](const ListedFrame& listed) { return IsLibrary(listed) != library; });
    const std::size_t count = static_cast<std::size_t>(end - run);
    if (library) {
      fmt::format_to(std::back_inserter(markup),
                     R"(<details class="library"><summary data-label="{} library frame{}">)"
                     "</summary>",
                     count, count == 1 ? "" : "s");
      markup += base::EscapeHtml(ListingText({run, end}));
      markup += "</details>";
    } else {
      markup += R"(<span class="site">)";
      markup += base::EscapeHtml(ListingText({run, end}));
      markup += "</span>";
    }
    run = end;
  }
  return markup;
}

}  // namespace

std::string DevelopmentPage(std::string_view message, std::span<const ListedFrame> frames) {
  if (std::all_of(frames.begin(), frames.end(), IsLibrary)) {
    return fmt::format(fmt::runtime(kPage), base::EscapeHtml(message),
                       base::EscapeHtml(ListingText(frames)), "");
  }
  return fmt::format(fmt::runtime(kPage), base::EscapeHtml(message), MarkedListing(frames),
                     kFrameStyle);
}

}  // namespace web
