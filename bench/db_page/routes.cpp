#include "bench/db_page/routes.h"

#include <optional>
#include <random>
#include <stdexcept>

#include "apps/test/routes.h"
#include "bench/db_page/world.h"
#include "web/toolkit/json_response.h"

namespace db_page {
namespace {

// RandomId is a uniformly drawn id of the table; each server thread has its own generator, so
// drawing takes no lock.
std::int64_t RandomId() {
  thread_local std::minstd_rand generator{std::random_device{}()};
  return std::uniform_int_distribution<std::int64_t>(1, kWorldRows)(generator);
}

void ShowWorld(web::ResponseTracker& resp, orm::DatabaseEngine& db) {
  const std::int64_t id = RandomId();
  auto found = db.Get<World>(id);
  if (!found) throw std::runtime_error("db page: " + found.Err().message);
  if (!*found) return web::WriteJson(resp, {{"error", "no row " + std::to_string(id)}}, 404);
  web::WriteJson(resp, {{"id", (*found)->Id}, {"randomNumber", (*found)->RandomNumber}});
}

}  // namespace

void RegisterRoutes(server::Site& site) {
  // The delivered GET /test in the same process is the baseline the database page's cost is
  // measured against.
  apps::test::RegisterRoutes(site);
  (void)site.Database().RegisterModel<World>();
  site.Routes().Register("GET", "/db", {ShowWorld});
}

}  // namespace db_page
