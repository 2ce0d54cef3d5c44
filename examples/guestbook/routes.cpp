#include "examples/guestbook/routes.h"

#include "examples/guestbook/guestbook_entry.h"
#include "examples/guestbook/pages.h"

namespace guestbook {

void RegisterRoutes(web::Application&, web::RouteTable& routes, orm::DatabaseEngine& db) {
  // Like test_table's, a failed synchronisation does not stop the start.
  (void)db.SyncSchema<GuestbookEntry>();
  routes.Register("GET", "/", {GoToGuestbook});
  routes.Register("GET", "/guestbook", {ShowGuestbook});
  routes.Register("POST", "/guestbook", {SignGuestbook});
  routes.Register("GET", "/guestbook/entries/:id", {ShowEntry});
}

}  // namespace guestbook
