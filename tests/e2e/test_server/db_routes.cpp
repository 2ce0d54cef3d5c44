// Routes that use the database engine the chain provides.
#include <string>

#include "orm/database_engine.h"
#include "test_routes.h"
#include "web/database/database_failure.h"
#include "web/database/readiness_route.h"

namespace {

// FirstValue runs the query and answers with its first value, or 500 and the error.
std::pair<int, std::string> FirstValue(orm::DatabaseEngine& db, const std::string& sql) {
  auto rows = db.Query(sql);
  if (!rows) return {500, rows.Err().message};
  if (rows->rows.empty() || rows->rows[0].empty() || !rows->rows[0][0]) return {200, "NULL"};
  return {200, *rows->rows[0][0]};
}

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  table.Register("GET", "/_test/db/sleep",
                 {[](orm::DatabaseEngine& db) { return FirstValue(db, "SELECT SLEEP(2)"); }});
  table.Register("GET", "/_test/db/one",
                 {[](orm::DatabaseEngine& db) { return FirstValue(db, "SELECT 1"); }});
  // The toolkit's way: a failed statement ends the request, 503 or 500 by its kind.
  table.Register("GET", "/_test/db/or-throw", {[](orm::DatabaseEngine& db) {
                   return std::pair<int, std::string>(
                       200, std::to_string(web::OrThrow(db.Query("SELECT 1"), db).rows.size()));
                 }});
  // The readiness route over the chain's engine, made on first use: routes here are registered
  // before there is one.
  table.Register("GET", "/_test/db/ready",
                 {[](orm::DatabaseEngine& db, web::RequestContext& context) {
                   static const web::Handler ready = web::ReadinessRoute(db);
                   ready(context);
                 }});
  table.Register("GET", "/_test/db/mistake", {[](orm::DatabaseEngine& db) {
                   return std::pair<int, std::string>(
                       200, std::to_string(web::OrThrow(db.Query("SELEC 1"), db).rows.size()));
                 }});
});

}  // namespace
