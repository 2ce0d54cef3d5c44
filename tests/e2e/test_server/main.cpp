#include "apps/test/routes.h"
#include "server/startup.h"
#include "test_routes.h"

// The delivered server, with the routes that only the tests use registered after the real ones.
int main() {
  return server::Main([](server::Site& site) {
    apps::test::RegisterRoutes(site);
    for (const auto& registrar : testing_support::TestRoutes::All()) {
      registrar(site.App(), site.Routes());
    }
  });
}
