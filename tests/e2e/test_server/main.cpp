#include "server/startup.h"
#include "test_routes.h"

// The delivered server, with the routes that only the tests use registered after the real ones.
int main() {
  return server::Main([](web::Application& app, web::RouteTable& table, orm::DatabaseEngine&) {
    for (const auto& registrar : testing_support::TestRoutes::All()) registrar(app, table);
  });
}
