#pragma once

#include <cstddef>
#include <string_view>

namespace web {

// kSniffLength is how many leading bytes of a body take part in sniffing (the WHATWG MIME
// Sniffing resource header); callers need to read or buffer no more than this.
inline constexpr std::size_t kSniffLength = 512;

// DetectContentType returns the media type of data by the WHATWG MIME Sniffing rules, looking at
// no more than the first kSniffLength bytes: "text/plain; charset=utf-8" for text (an empty input
// included), "application/octet-stream" when nothing matches.
std::string_view DetectContentType(std::string_view data);

}  // namespace web
