#pragma once

#include "orm/database_engine.h"
#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"

namespace guestbook {

// RegisterRoutes brings the guestbook's table up to date in the site's database, gives its
// session cookie the site defaults, refuses cross-site forms, loads its templates (from the
// guestbook/ folder of TemplatePath; a broken one ends the start) and adds its pages to the
// delivered routes. server::Main calls it once the chain is assembled, before the server
// listens.
void RegisterRoutes(web::Application& app, web::RouteTable& routes, orm::DatabaseEngine& db);

}  // namespace guestbook
