#pragma once

#include "orm/database_engine.h"
#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"

namespace db_page {

// RegisterRoutes makes World one of the site's models and adds GET /db, which reads the row of
// a random id from 1 to kWorldRows through the engine's pool and answers
// {"id":N,"randomNumber":M}; a missing row gets 404, a failed read the recovery step's 500.
void RegisterRoutes(web::Application& app, web::RouteTable& routes, orm::DatabaseEngine& db);

}  // namespace db_page
