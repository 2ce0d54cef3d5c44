#pragma once

#include <string_view>

namespace web {

// DetectContentType returns the media type of data by the WHATWG MIME Sniffing rules, looking at
// no more than the first 512 bytes: "text/plain; charset=utf-8" for text (an empty input
// included), "application/octet-stream" when nothing matches.
std::string_view DetectContentType(std::string_view data);

}  // namespace web
