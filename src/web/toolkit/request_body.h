#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"
#include "web/http/request.h"

namespace web {

// ReadWholeBody reads the request's body of at most limit bytes. It fails with the status to
// answer as the error's code: 413 for a body longer than the limit (told by its Content-Length
// before any byte is read, else by reading one byte past it), 400 for one that broke off or
// stalled. The text refers to the request's own body, which outlives the call.
base::Result<std::string_view> ReadWholeBody(Request& req, std::size_t limit);

}  // namespace web
