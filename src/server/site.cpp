#include "server/site.h"

#include "apps/test/views.h"
#include "conf/config.h"
#include "log/standard_log.h"
#include "middleware/app_version.h"
#include "middleware/db.h"
#include "web/steps/files/static_file_handler.h"
#include "web/steps/recovery/panic_recovery.h"
#include "web/steps/request_log/request_logger.h"
#include "web/steps/sessions/session_middleware.h"

namespace server {

Site::Site() : session_codec_(conf::Setting.CookieSecret) {
  if (auto warning = web::SecretWarning(conf::Setting.CookieSecret)) {
    logging::StdLog().Print(*warning);
  }
  app_.AddMiddleware(web::RequestLogger);
  app_.AddMiddleware(web::PanicRecovery);
  app_.AddMiddleware(web::StaticFileHandler("public"));
  app_.Services().ProvideAs<web::Routes>(routes_);
  app_.SetAction(routes_.Action());
  app_.AddMiddleware(web::SessionMiddleware(conf::Setting.CookieName, session_codec_));
  app_.AddMiddleware(middleware::DB());
  app_.AddMiddleware(middleware::appVersion);
  app_.AddMiddleware(web::StaticFileHandler("static"));
  web::StaticFileOptions not_found_options;
  not_found_options.FallbackFile = "templates/404.html";
  routes_.Register("GET", "/test", {apps::test::DisplayTestPage});
  routes_.SetNotFound({web::StaticFileHandler("static", not_found_options)});
}

}  // namespace server
