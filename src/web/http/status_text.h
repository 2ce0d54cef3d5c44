#pragma once

#include <string_view>

namespace web {

// StatusText returns the reason phrase of an HTTP status code, or an empty text for a code
// without one.
std::string_view StatusText(int code);

}  // namespace web
