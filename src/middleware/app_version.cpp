/*
 * Labels a response from the global configuration, which is read on each call; the request is not
 * used.
 */
#include "middleware/app_version.h"

#include "conf/config.h"

namespace middleware {

void appVersion(web::ResponseTracker& resp, web::Request&) {
  web::HeaderMap& headers = resp.Headers();
  headers.Set("Server", conf::Setting.ServerAppName + " " + conf::Setting.ServerAppVersion);
  headers.Set("X-App", conf::Setting.ServerAppTagline);
}

}  // namespace middleware
