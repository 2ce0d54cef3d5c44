#include "middleware/app_version.h"

#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"

namespace middleware {

web::Handler appVersion(const AppIdentity& identity) {
  // Formed once: the configuration does not change while the server runs.
  return [server = identity.name + " " + identity.version, tagline = identity.tagline](
             web::ResponseTracker& resp, web::Request&) {
    web::HeaderMap& headers = resp.Headers();
    headers.Set("Server", server);
    headers.Set("X-App", tagline);
  };
}

}  // namespace middleware
