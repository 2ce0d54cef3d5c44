#pragma once

#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"
#include "web/steps/sessions/session_codec.h"

namespace server {

// Site is the delivered server assembled: the middleware chain in its order (request log,
// recovery, public files, sessions, database, identification headers, static files), the route
// GET /test and the not-found page. Building it reads Setting and RootDir and opens the database.
class Site {
 public:
  Site();
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  web::Application& App() { return app_; }
  web::RouteTable& Routes() { return routes_; }

 private:
  web::Application app_;
  web::RouteTable routes_;
  web::SessionCodec session_codec_;
};

}  // namespace server
