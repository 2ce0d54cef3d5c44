#include "examples/guestbook/routes.h"

#include "examples/guestbook/guestbook_entry.h"
#include "examples/guestbook/pages.h"
#include "web/steps/csrf/csrf_protection.h"
#include "web/steps/sessions/site_cookie_defaults.h"

namespace guestbook {

void RegisterRoutes(web::Application& app, web::RouteTable& routes, orm::DatabaseEngine& db) {
  // The session cookie is kept from page scripts and from other sites' requests.
  static web::CookieOptions cookie_defaults = web::SiteCookieDefaults();
  app.Services().Provide(cookie_defaults);
  app.AddMiddleware(web::CsrfProtection());
  // Like test_table's, a failed synchronisation does not stop the start.
  (void)db.SyncSchema<GuestbookEntry>();
  routes.Register("GET", "/", {GoToGuestbook});
  routes.Register("GET", "/guestbook", {ShowGuestbook});
  routes.Register("POST", "/guestbook", {SignGuestbook});
  routes.Register("GET", "/guestbook/entries/:id", {ShowEntry});
}

}  // namespace guestbook
