#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "web/http/request.h"
#include "web/toolkit/toolkit_options.h"

namespace web {

// ReadJson reads the request's body as one JSON value (RFC 8259, UTF-8). It fails with the
// status to answer as the error's code: 415 unless the Content-Type is application/json or
// another application/...+json type, 413 for a body over the limit, 400 for one that broke
// off, is empty, is not JSON (the text says at which byte), holds a number beyond a double's
// range or nests deeper than the options allow.
base::Result<nlohmann::json> ReadJson(Request& req, const ToolkitOptions& options = {});

}  // namespace web
