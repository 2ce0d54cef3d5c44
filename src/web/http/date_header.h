#pragma once

#include <string_view>

namespace web {

// CurrentDateHeader returns the current time in the HTTP date format (RFC 7231 IMF-fixdate),
// formatted at most once per second per thread.
std::string_view CurrentDateHeader();

}  // namespace web
