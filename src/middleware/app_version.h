#pragma once

#include "web/request.h"
#include "web/response_tracker.h"

namespace middleware {

// appVersion labels the response with "Server" (ServerAppName, a space, ServerAppVersion) and
// "X-App" (ServerAppTagline) from the configuration.
void appVersion(web::ResponseTracker& resp, web::Request& req);

}  // namespace middleware
