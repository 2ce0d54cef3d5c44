#pragma once

#include <optional>
#include <string_view>

#include "web/http/header_map.h"

namespace web {

// FindCookie returns the value of the first cookie with the name in the request's Cookie
// headers (RFC 6265 section 5.4: "a=b; c=d", possibly on several header lines), without the
// double quotes that may surround it; nullopt when there is none. The value refers to the
// header map.
std::optional<std::string_view> FindCookie(const HeaderMap& headers, std::string_view name);

}  // namespace web
