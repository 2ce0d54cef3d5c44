/*
 * Puts together the middleware chain, the router and the not-found page in the constructor,
 * leaving the registration to add its parts afterwards. Steps are added in a fixed order, with
 * request logging and recovery ahead of the others.
 */
#include "server/site.h"

#include <utility>

#include "middleware/app_version.h"
#include "middleware/db.h"
#include "web/steps/files/static_file_handler.h"
#include "web/steps/recovery/panic_recovery.h"
#include "web/steps/request_log/request_logger.h"
#include "web/steps/sessions/session_middleware.h"

namespace server {
namespace {

middleware::AppIdentity IdentityFromSetting(const conf::config& setting) {
  return {setting.ServerAppName, setting.ServerAppVersion, setting.ServerAppTagline};
}

}  // namespace

// The configuration is held by reference and must outlive the site.
Site::Site(const conf::config& setting, std::shared_ptr<orm::DatabaseEngine> engine)
    : setting_(setting), engine_(std::move(engine)), session_codec_(setting.CookieSecret) {
  app_.AddMiddleware(web::RequestLogger);
  app_.AddMiddleware(web::PanicRecovery);
  app_.AddMiddleware(web::StaticFileHandler("public"));
  app_.Services().ProvideAs<web::Routes>(routes_);
  app_.SetAction(routes_.Action());
  app_.AddMiddleware(web::SessionMiddleware(setting.CookieName, session_codec_));
  // This has to be the member: the engine parameter was moved from above and is null by now.
  app_.AddMiddleware(middleware::DB(engine_));
  app_.AddMiddleware(middleware::appVersion(IdentityFromSetting(setting)));
  app_.AddMiddleware(web::StaticFileHandler("static"));
  web::StaticFileOptions not_found_options;
  not_found_options.FallbackFile = "templates/404.html";
  routes_.SetNotFound({web::StaticFileHandler("static", not_found_options)});
}

// Runs before the members are destroyed; the explicit loop is needed because a vector does not
// promise to destroy its elements newest first.
Site::~Site() {
  // A later object may refer to an earlier one (a failure page to the templates it renders).
  while (!owned_.empty()) owned_.pop_back();
}

}  // namespace server
