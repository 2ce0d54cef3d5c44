#pragma once

#include <string_view>

#include "orm/database_engine.h"
#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/route_params.h"

namespace apps::test {

// DisplayTestPage answers GET /test with status 200 and a fixed line of text; it shows that the
// request passed the whole chain, the database handle included.
std::string_view DisplayTestPage(web::ResponseTracker& resp, web::Request& req,
                                 orm::DatabaseEngine& db, web::RouteParams& params);

}  // namespace apps::test
