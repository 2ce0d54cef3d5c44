/*
 * Wires the request pipeline in the constructor: steps join the application in call order, the
 * route table becomes its final action, and routes are filled in afterwards.
 */
#include "server/site.h"

#include <utility>

#include "apps/test/views.h"
#include "middleware/app_version.h"
#include "middleware/db.h"
#include "web/steps/files/static_file_handler.h"
#include "web/steps/recovery/panic_recovery.h"
#include "web/steps/request_log/request_logger.h"
#include "web/steps/sessions/session_middleware.h"

namespace server {

Site::Site(const conf::config& setting, std::shared_ptr<orm::DatabaseEngine> engine)
    : engine_(std::move(engine)), session_codec_(setting.CookieSecret) {
  app_.AddMiddleware(web::RequestLogger);
  app_.AddMiddleware(web::PanicRecovery);
  app_.AddMiddleware(web::StaticFileHandler("public"));
  app_.Services().ProvideAs<web::Routes>(routes_);
  // The table is still empty here; GET /test below and the extra routes start-up adds later must
  // reach this action through routes_.
  app_.SetAction(routes_.Action());
  app_.AddMiddleware(web::SessionMiddleware(setting.CookieName, session_codec_));
  // The engine parameter was moved from in the initialiser list, so only the member still holds
  // it.
  app_.AddMiddleware(middleware::DB(engine_));
  app_.AddMiddleware(middleware::appVersion);
  app_.AddMiddleware(web::StaticFileHandler("static"));
  web::StaticFileOptions not_found_options;
  not_found_options.FallbackFile = "templates/404.html";
  routes_.Register("GET", "/test", {apps::test::DisplayTestPage});
  routes_.SetNotFound({web::StaticFileHandler("static", not_found_options)});
}

}  // namespace server
