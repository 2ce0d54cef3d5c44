// A site with two faults start-up must catch, run by startup_failure_test: its templates under
// TemplatePath are loaded first (the test may break one), then a route asks for a service that
// nothing provides.
#include "log/panic.h"
#include "server/startup.h"
#include "web/templates/template_set.h"

namespace notes {

// User is what a sign-in step would provide; this site has none.
struct User {
  int id = 0;
};

}  // namespace notes

namespace {

void RegisterRoutes(server::Site& site) {
  auto& templates = site.Provide<web::TemplateSet>(site.Config().TemplatePath);
  if (auto loaded = templates.LoadAll(); !loaded) logging::StartupFailure(loaded.Err().message);
  site.Routes().Register("GET", "/", {[](web::ResponseTracker&) {}});
  site.Routes().Register("GET", "/notes", {[](web::ResponseTracker&, notes::User&) {}});
}

}  // namespace

int main() { return server::Main(RegisterRoutes); }
