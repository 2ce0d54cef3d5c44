#include "examples/guestbook/routes.h"

#include "conf/config.h"
#include "examples/guestbook/entries_json.h"
#include "examples/guestbook/guestbook_entry.h"
#include "examples/guestbook/pages.h"
#include "examples/guestbook/picture.h"
#include "examples/guestbook/site_files.h"
#include "log/panic.h"
#include "web/database/readiness_route.h"
#include "web/pages/pages.h"
#include "web/steps/csrf/csrf_protection.h"
#include "web/steps/sessions/site_cookie_defaults.h"
#include "web/templates/failure_page.h"

namespace guestbook {

void RegisterRoutes(server::Site& site) {
  const conf::config& setting = site.Config();
  web::RouteTable& routes = site.Routes();
  orm::DatabaseEngine& db = site.Database();
  // The session cookie is kept from page scripts and from other sites' requests.
  site.Provide<web::CookieOptions>(web::SiteCookieDefaults());
  site.App().AddMiddleware(web::CsrfProtection());
  // Templates are loaded now, so that a broken one stops the start with its file and line.
  SiteFiles& files = site.Provide<SiteFiles>(setting.TemplatePath, setting.UploadDir);
  if (auto prepared = files.Prepare(); !prepared) logging::StartupFailure(prepared.Err().message);
  // Every page is rendered inside the layout, with the visitor's flashes, the form token and the
  // site's name.
  const web::PageDefaults pages{.layout = "layout", .site = {{"name", "The guestbook"}}};
  site.App().AddMiddleware(web::Pages(files.Templates(), pages));
  // Outside development, a page that fails answers 500 with the guestbook's own notice.
  site.Provide<web::FailurePage>(files.Templates(), "layout",
                                 nlohmann::json{{"content", "notice"},
                                                {"site", pages.site},
                                                {"title", "Something went wrong"},
                                                {"reason", "Please try again in a moment."}});
  // With the database away at start, the table is made before the guestbook's first use of it.
  (void)db.RegisterModel<GuestbookEntry>();
  routes.Register("GET", "/", {GoToGuestbook});
  routes.Register("GET", "/guestbook", {ShowGuestbook});
  routes.Register("POST", "/guestbook", {SignGuestbook});
  routes.Register("GET", "/guestbook/entries/:id", {ShowEntry});
  routes.Register("GET", "/guestbook/entries/:id/picture", {ShowPicture});
  routes.Register("GET", "/guestbook/entries\\.json", {ListEntries});
  // For a proxy's health check and the service manager: 200 while the database answers.
  routes.Register("GET", "/ready", {web::ReadinessRoute(db)});
  // A wrong method gets 405 with Allow, and a path nothing serves the guestbook's own 404 page.
  routes.AnswerMethodNotAllowed();
  routes.SetNotFoundPage(ShowNotFound);
}

}  // namespace guestbook
