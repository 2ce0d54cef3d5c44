#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// WithoutTags is the markup with every tag ("<...>") left out: the text a browser shows, its
// character references still undecoded.
inline std::string WithoutTags(std::string_view markup) {
  std::string text;
  for (std::size_t at = 0; at < markup.size();) {
    std::size_t tag = markup.find('<', at);
    text.append(markup.substr(at, tag - at));
    if (tag == std::string_view::npos) break;
    std::size_t end = markup.find('>', tag);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return text;
}

}  // namespace testing_support
