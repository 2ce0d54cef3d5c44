#include "examples/guestbook/routes.h"

#include "conf/config.h"
#include "examples/guestbook/guestbook_entry.h"
#include "examples/guestbook/pages.h"
#include "orm/database_engine.h"

namespace guestbook {
namespace {

// SyncModels creates or extends the guestbook's table at start, as the database step does for
// test_table. That step keeps its engine to itself, so this opens one from the same settings
// for the occasion. Like test_table's, a failed synchronisation does not stop the start.
void SyncModels() {
  auto engine = orm::OpenEngine(conf::Setting.DbDriver, conf::Setting.DbSource);
  if (!engine) return;
  (void)(*engine)->SyncSchema<GuestbookEntry>();
}

}  // namespace

void RegisterRoutes(web::Application&, web::RouteTable& routes) {
  SyncModels();
  routes.Register("GET", "/", {GoToGuestbook});
  routes.Register("GET", "/guestbook", {ShowGuestbook});
  routes.Register("POST", "/guestbook", {SignGuestbook});
  routes.Register("GET", "/guestbook/entries/:id", {ShowEntry});
}

}  // namespace guestbook
