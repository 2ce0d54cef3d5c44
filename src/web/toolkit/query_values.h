#pragma once

#include "web/http/request.h"
#include "web/toolkit/form_values.h"

namespace web {

// QueryValues returns the decoded parameters of the request's query string.
FormValues QueryValues(const Request& req);

}  // namespace web
