#pragma once

#include <string>

#include "web/pipeline/handler.h"

namespace middleware {

// AppIdentity is what the identification headers say: ServerAppName, ServerAppVersion and
// ServerAppTagline of the configuration.
struct AppIdentity {
  std::string name;
  std::string version;
  std::string tagline;
};

// appVersion returns the step that labels every response with "Server" (the name, a space, the
// version) and "X-App" (the tagline). The step takes the response and the request, writes only
// those two headers and hands on by returning.
web::Handler appVersion(const AppIdentity& identity);

}  // namespace middleware
