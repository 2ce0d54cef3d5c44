#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace web {

// kMaxBoundaryLength is the longest boundary RFC 2046 section 5.1.1 allows.
inline constexpr std::size_t kMaxBoundaryLength = 70;

// MultipartBoundary returns the boundary parameter of a multipart/form-data Content-Type,
// quoted or not. It fails with code 415 for another media type and 400 for malformed
// parameters or a boundary that is missing, empty, longer than kMaxBoundaryLength, ends in a
// space or holds a byte RFC 2046's bchars do not.
base::Result<std::string> MultipartBoundary(std::string_view content_type);

}  // namespace web
