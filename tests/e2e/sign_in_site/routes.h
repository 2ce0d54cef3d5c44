#pragma once

#include "orm/database_engine.h"
#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"

namespace sign_in_site {

// RegisterRoutes adds the README's sign-in recipe to the delivered server: sign-up, sign-in,
// sign-out and a page behind the guard.
void RegisterRoutes(web::Application& app, web::RouteTable& routes, orm::DatabaseEngine& db);

}  // namespace sign_in_site
