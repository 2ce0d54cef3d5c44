#pragma once

#include "orm/database_engine.h"
#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"

namespace starter {

// RegisterRoutes sets up the site once the configuration is read and the database opened,
// before the server listens: its steps, its templates, its model and its pages.
void RegisterRoutes(web::Application& app, web::RouteTable& routes, orm::DatabaseEngine& db);

}  // namespace starter
