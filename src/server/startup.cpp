#include "server/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/test/views.h"
#include "conf/config.h"
#include "conf/config_loader.h"
#include "log/panic.h"
#include "middleware/app_version.h"
#include "middleware/db.h"
#include "web/panic_recovery.h"
#include "web/request_logger.h"
#include "web/server_state.h"
#include "web/session_store.h"
#include "web/sessions.h"
#include "web/static_file_handler.h"

namespace server {
namespace {

constexpr std::int64_t kMaxThreads = 256;

void RecordModeAndRoot() {
  const char* mode = std::getenv(kModeVariable);
  if (mode != nullptr && *mode != '\0') web::SetServerMode(mode);
  std::string dir(4096, '\0');
  if (::getcwd(dir.data(), dir.size()) == nullptr) {
    logging::Panic(std::string("getwd: ") + std::strerror(errno));
  }
  dir.resize(std::strlen(dir.c_str()));
  web::SetRootDir(dir);
}

}  // namespace

void setEnvironmentVariables() {
  if (conf::Setting.EnvMode == "live") web::SetServerMode("production");
  std::int64_t limit = conf::Setting.GoMaxProcs;
  if (limit > kMaxThreads) limit = kMaxThreads;
  if (limit >= 1) web::SetThreadLimit(static_cast<int>(limit));
}

void StartServer(const ExtraRoutes& extra_routes) {
  static web::Application app;
  static web::RouteTable routes;
  app.AddMiddleware(web::RequestLogger);
  app.AddMiddleware(web::PanicRecovery);
  app.AddMiddleware(web::StaticFileHandler("public"));
  app.Services().ProvideAs<web::Routes>(routes);
  app.SetAction(routes.Action());
  static const web::SessionStore session_store(conf::Setting.CookieSecret);
  app.AddMiddleware(web::Sessions(conf::Setting.CookieName, session_store));
  app.AddMiddleware(middleware::DB());
  app.AddMiddleware(middleware::appVersion);
  app.AddMiddleware(web::StaticFileHandler("static"));
  web::StaticFileOptions not_found_options;
  not_found_options.FallbackFile = "templates/404.html";
  web::StaticFileHandler not_found("static", not_found_options);
  routes.Register("GET", "/test", {apps::test::DisplayTestPage});
  routes.SetNotFound({not_found});
  extra_routes(app, routes);
  app.Listen(":" + conf::Setting.ServerPort);
}

int Main(const ExtraRoutes& extra_routes) {
  RecordModeAndRoot();
  conf::LoadConfiguration();
  setEnvironmentVariables();
  StartServer(extra_routes ? extra_routes : [](web::Application&, web::RouteTable&) {});
}

}  // namespace server
