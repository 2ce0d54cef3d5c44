#pragma once

#include <string_view>

#include "base/ascii.h"

namespace web {

// kHtmlContentType is the type of every HTML page the server renders.
inline constexpr std::string_view kHtmlContentType = "text/html; charset=utf-8";

// MediaType returns the type/subtype of a Content-Type value (RFC 9110 section 8.3.1), without
// its parameters and the blanks around it; the case is kept as sent.
constexpr std::string_view MediaType(std::string_view content_type) {
  return base::TrimOws(content_type.substr(0, content_type.find(';')));
}

}  // namespace web
