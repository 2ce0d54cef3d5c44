#pragma once

#include "base/result.h"
#include "web/forms/form_values.h"
#include "web/http/request.h"
#include "web/toolkit/toolkit_options.h"

namespace web {

// ReadForm reads the request's body as application/x-www-form-urlencoded fields. It fails as
// ReadWholeBody does, with 413 or 400 as the error's code; any complete body within the limit
// gives fields, whatever its Content-Type.
base::Result<FormValues> ReadForm(Request& req, const ToolkitOptions& options = {});

}  // namespace web
