// notes: accounts, notes with images and a JSON API on the delivered start-up and chain.
#include "examples/notes/notes.h"
#include "server/startup.h"

namespace {

void RegisterRoutes(server::Site& site) {
  site.Provide<web::CookieOptions>(web::SiteCookieDefaults());
  // An unsafe request from another site, or from a client without the session's token, gets 403.
  site.App().AddMiddleware(web::CsrfProtection());
  auto& templates = site.Provide<web::TemplateSet>(site.Config().TemplatePath + "/notes");
  if (auto loaded = templates.LoadAll(); !loaded) logging::StartupFailure(loaded.Err().message);
  site.App().AddMiddleware(
      web::Pages(templates, {.layout = "layout", .site = {{"name", "Notes"}}}));
  notes::AddAccounts(site);
  notes::AddNotes(site);
  web::RouteTable& routes = site.Routes();
  routes.Register("GET", "/", {[](web::ResponseTracker& resp) { web::Redirect(resp, "/notes"); }});
  routes.AnswerMethodNotAllowed();
  routes.SetNotFoundPage([](web::Page& page) {
    page.Render("notice", {{"title", "No such page"}}, 404);
  });
}

}  // namespace

int main() { return server::Main(RegisterRoutes); }
