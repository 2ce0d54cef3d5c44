#pragma once

#include <string_view>

namespace web {

// ReasonPhrase is the registered reason phrase of an HTTP status code, as the status line
// carries it (RFC 9110 section 15 and the IANA status code registry), or an empty text for an
// unregistered code. The request log keeps its own wording (StatusText).
std::string_view ReasonPhrase(int code);

}  // namespace web
