#pragma once

#include <string_view>

#include "web/pipeline/response_tracker.h"

namespace web {

// Redirect sends the client to location with a 3xx status, 303 See Other by default, which a
// browser follows with a GET (RFC 9110 section 15.4.4). Bytes a URI may not hold (blanks,
// controls, UTF-8) are percent-encoded in the Location field; the body is a line naming it.
void Redirect(ResponseTracker& resp, std::string_view location, int status = 303);

}  // namespace web
