#include "routes.h"

#include "log/panic.h"
#include "note.h"
#include "pages.h"
#include "web/pages/pages.h"
#include "web/steps/csrf/csrf_protection.h"
#include "web/steps/sessions/site_cookie_defaults.h"
#include "web/templates/template_set.h"

namespace starter {

void RegisterRoutes(server::Site& site) {
  web::RouteTable& routes = site.Routes();
  // The session cookie is kept from page scripts and from other sites' requests.
  site.Provide<web::CookieOptions>(web::SiteCookieDefaults());
  // A form sent from another site, or without the page's token, is refused with 403.
  site.App().AddMiddleware(web::CsrfProtection());
  // Templates are loaded now, so that a broken one stops the start with its file and line.
  auto& templates = site.Provide<web::TemplateSet>(site.Config().TemplatePath + "/starter");
  if (auto loaded = templates.LoadAll(); !loaded) logging::StartupFailure(loaded.Err().message);
  // Every page is rendered inside the layout, with the visitor's flash messages, the token its
  // forms carry and the site's own values ({{site.name}}).
  site.App().AddMiddleware(
      web::Pages(templates, {.layout = "layout", .site = {{"name", "starter"}}}));
  // The table is created, or given the columns it lacks, before the first request.
  (void)site.Database().RegisterModel<Note>();
  routes.Register("GET", "/", {ShowHome});
  routes.Register("POST", "/notes", {AddNote});
  routes.AnswerMethodNotAllowed();
  routes.SetNotFoundPage(ShowNotFound);
}

}  // namespace starter
