#include "routes.h"

#include "conf/config.h"
#include "log/panic.h"
#include "note.h"
#include "pages.h"
#include "web/steps/csrf/csrf_protection.h"
#include "web/steps/sessions/site_cookie_defaults.h"
#include "web/templates/template_set.h"

namespace starter {

void RegisterRoutes(web::Application& app, web::RouteTable& routes, orm::DatabaseEngine& db) {
  // The session cookie is kept from page scripts and from other sites' requests.
  static web::CookieOptions cookie_defaults = web::SiteCookieDefaults();
  app.Services().Provide(cookie_defaults);
  // A form sent from another site, or without the page's token, is refused with 403.
  app.AddMiddleware(web::CsrfProtection());
  // Templates are loaded now, so that a broken one stops the start with its file and line.
  static web::TemplateSet templates(conf::Setting.TemplatePath + "/starter");
  if (auto loaded = templates.LoadAll(); !loaded) logging::Panic(loaded.Err().message);
  app.Services().Provide(templates);
  // The table is created, or given the columns it lacks, before the first request.
  (void)db.RegisterModel<Note>();
  routes.Register("GET", "/", {ShowHome});
  routes.Register("POST", "/notes", {AddNote});
  routes.AnswerMethodNotAllowed();
  routes.SetNotFoundPage(ShowNotFound);
}

}  // namespace starter
