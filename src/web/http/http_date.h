#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// AppendHttpDate appends the time in the HTTP date format of RFC 7231 section 7.1.1.1
// (IMF-fixdate, always GMT), e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
void AppendHttpDate(std::string& out, std::time_t time);

// FormatHttpDate returns the time as an IMF-fixdate.
std::string FormatHttpDate(std::time_t time);

// ParseHttpDate reads an IMF-fixdate; any other form (including the obsolete RFC 850 and asctime
// forms) gives nothing.
std::optional<std::time_t> ParseHttpDate(std::string_view text);

}  // namespace web
