#include "fuzz/assembled_site.h"

#include "apps/test/views.h"
#include "conf/config.h"
#include "middleware/app_version.h"
#include "middleware/db.h"
#include "web/panic_recovery.h"
#include "web/request_logger.h"
#include "web/server_state.h"
#include "web/sessions.h"
#include "web/static_file_handler.h"

namespace testing_support {
namespace {

const std::string& Configure(const std::string& root) {
  web::SetRootDir(root);
  conf::Setting.ServerAppName = "trellis";
  conf::Setting.ServerAppVersion = "1.0";
  conf::Setting.ServerAppTagline = "in process";
  conf::Setting.CookieName = "trellis_session";
  conf::Setting.CookieSecret = "in-process-secret";
  conf::Setting.DbDriver = "mysqlc";
  // Port 1 on the loopback refuses at once, so the schema step does not wait for a database.
  conf::Setting.DbSource = "tcp:127.0.0.1:1*trellis/trellis/secret";
  return conf::Setting.CookieSecret;
}

}  // namespace

AssembledSite::AssembledSite(const std::string& root, int log_fd)
    : log_(log_fd), session_store_(Configure(root)) {
  app_.Services().Provide(log_);
  app_.AddMiddleware(web::RequestLogger);
  app_.AddMiddleware(web::PanicRecovery);
  app_.AddMiddleware(web::StaticFileHandler("public"));
  app_.Services().ProvideAs<web::Routes>(routes_);
  app_.SetAction(routes_.Action());
  app_.AddMiddleware(web::Sessions(conf::Setting.CookieName, session_store_));
  app_.AddMiddleware(middleware::DB());
  app_.AddMiddleware(middleware::appVersion);
  app_.AddMiddleware(web::StaticFileHandler("static"));
  web::StaticFileOptions not_found_options;
  not_found_options.FallbackFile = "templates/404.html";
  routes_.Register("GET", "/test", {apps::test::DisplayTestPage});
  routes_.SetNotFound({web::StaticFileHandler("static", not_found_options)});
}

}  // namespace testing_support
