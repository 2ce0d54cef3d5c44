#pragma once

#include <string_view>

#include "base/result.h"
#include "web/pipeline/response_tracker.h"

namespace web {

// WriteText answers with the status and the text as a text/plain UTF-8 body.
void WriteText(ResponseTracker& resp, std::string_view text, int status = 200);

// WriteRequestError answers a request whose input was refused, such as by ReadForm or ReadJson:
// the error's code as the status (400 unless it is a client or server error status) and its
// message as a line of plain text. A server error (5xx, such as an upload folder that cannot be
// written) shows the visitor only the status's text; its message goes to the standard log.
void WriteRequestError(ResponseTracker& resp, const base::Error& error);

}  // namespace web
