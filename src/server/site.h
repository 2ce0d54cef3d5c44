#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "conf/config.h"
#include "orm/database_engine.h"
#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"
#include "web/steps/sessions/session_codec.h"

namespace server {

// Site is a server assembled from the configuration it is given and the database engine
// start-up opened: the middleware chain in its order (request log, recovery, public files,
// sessions, database, identification headers, static files) and the not-found page. The site's
// own models and routes come from its registration, and whatever the registration makes for
// its handlers is owned here. Building it reads RootDir (through the file steps) and makes no
// connection.
class Site {
 public:
  Site(const conf::config& setting, std::shared_ptr<orm::DatabaseEngine> engine);
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;
  ~Site();

  web::Application& App() { return app_; }
  web::RouteTable& Routes() { return routes_; }
  // Database is the engine that the database step provides to every request.
  orm::DatabaseEngine& Database() { return *engine_; }
  // Config is the configuration the site was assembled from; a registration takes the settings
  // its own parts need from here and hands them on.
  const conf::config& Config() const { return setting_; }

  // Provide makes a T from the arguments, owned by the site so that it lives as long as any
  // request can reach it, provides it to every request's handlers and returns it.
  template <class T, class... Args>
  T& Provide(Args&&... args) {
    auto owned = std::make_shared<T>(std::forward<Args>(args)...);
    owned_.push_back(owned);
    app_.Services().Provide(*owned);
    return *owned;
  }

 private:
  const conf::config& setting_;
  std::shared_ptr<orm::DatabaseEngine> engine_;
  web::Application app_;
  web::RouteTable routes_;
  web::SessionCodec session_codec_;
  std::vector<std::shared_ptr<void>> owned_;  // what Provide made, destroyed newest first
};

// SiteRegistration adds a site's own parts to the assembled Site: its models, steps, services
// and routes. Start-up calls it once, before the server listens.
using SiteRegistration = std::function<void(Site&)>;

}  // namespace server
