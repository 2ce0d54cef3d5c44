/*
 * Extracts the boundary from a multipart/form-data Content-Type and checks its form. The first
 * check to fail decides the error: 415 for another media type, 400 for malformed parameters or an
 * unusable boundary.
 */
#include "web/toolkit/multipart_boundary.h"

#include <optional>

#include "base/ascii.h"
#include "web/http/media_type.h"
#include "web/toolkit/multipart_header_value.h"

namespace web {
namespace {

// IsBoundaryByte reports whether c is one of RFC 2046's bchars.
bool IsBoundaryByte(char c) {
  // Explicit ranges keep the result independent of the locale.
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

}  // namespace

base::Result<std::string> MultipartBoundary(std::string_view content_type) {
  if (!base::EqualFold(MediaType(content_type), "multipart/form-data")) {
    return base::Error{"the body is not multipart/form-data", 415};
  }
  std::optional<MultipartHeaderValue> parsed = ParseMultipartHeaderValue(content_type);
  if (!parsed) return base::Error{"the multipart Content-Type has malformed parameters", 400};
  const std::string* boundary = parsed->Parameter("boundary");
  if (boundary == nullptr) return base::Error{"the multipart body has no boundary", 400};
  // The empty case must be tested first, since back() on an empty string is undefined.
  if (boundary->empty() || boundary->size() > kMaxBoundaryLength || boundary->back() == ' ') {
    return base::Error{"the multipart boundary is empty, too long or ends in a space", 400};
  }
  for (char c : *boundary) {
    // A space inside passes, so "a b" is accepted, while "a " was refused above.
    if (!IsBoundaryByte(c))
      return base::Error{"the multipart boundary holds a forbidden byte", 400};
  }
  return *boundary;
}

}  // namespace web
