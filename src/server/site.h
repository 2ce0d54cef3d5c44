#pragma once

#include <memory>

#include "conf/config.h"
#include "orm/database_engine.h"
#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"
#include "web/steps/sessions/session_codec.h"

namespace server {

// Site is the delivered server assembled from the configuration it is given and the database
// engine start-up opened: the middleware chain in its order (request log, recovery, public
// files, sessions, database, identification headers, static files), the route GET /test and the
// not-found page. Building it reads RootDir (through the file steps) and makes no connection.
class Site {
 public:
  Site(const conf::config& setting, std::shared_ptr<orm::DatabaseEngine> engine);
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  web::Application& App() { return app_; }
  web::RouteTable& Routes() { return routes_; }
  // Database is the engine that the database step provides to every request.
  orm::DatabaseEngine& Database() { return *engine_; }

 private:
  std::shared_ptr<orm::DatabaseEngine> engine_;
  web::Application app_;
  web::RouteTable routes_;
  web::SessionCodec session_codec_;
};

}  // namespace server
