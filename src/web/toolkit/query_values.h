#pragma once

#include "web/forms/form_values.h"
#include "web/http/request.h"

namespace web {

// QueryValues returns the decoded parameters of the request's query string.
FormValues QueryValues(const Request& req);

}  // namespace web
