/*
 * Parses the request's raw query afresh on each call, keeping nothing.
 */
#include "web/toolkit/query_values.h"

namespace web {

FormValues QueryValues(const Request& req) { return FormValues::Parse(req.raw_query); }

}  // namespace web
