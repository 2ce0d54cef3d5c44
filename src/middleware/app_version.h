#pragma once

#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"

namespace middleware {

// appVersion labels the response with "Server" (ServerAppName, a space, ServerAppVersion) and
// "X-App" (ServerAppTagline) from the configuration.
void appVersion(web::ResponseTracker& resp, web::Request& req);

}  // namespace middleware
