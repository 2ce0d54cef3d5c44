#include "server/handler_input_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "web/pages/page.h"
#include "web/pages/pages.h"

namespace server {
namespace {

struct Account {};

// Each case registers one route on an application with or without the page step; want is what
// the check says, empty when every input is provided.
TEST(UnprovidedInput, NamesTheRouteTheTypeAndHowToProvideIt) {
  web::TemplateSet templates("templates");
  struct Case {
    std::string label;
    bool page_step;
    web::Handler handler;
    std::string want;
  };
  const Case cases[] = {
      {"a page without its step", false, [](web::Page&) {},
       "GET /: handler input web::Page is provided by nothing; add its step with "
       "site.App().AddMiddleware(web::Pages(templates, defaults))"},
      {"a page with its step", true, [](web::Page&, web::ResponseTracker&) {}, ""},
      {"a service of the site's", true, [](web::Page&, const Account*) {},
       "GET /: handler input server::(anonymous namespace)::Account is provided by nothing; "
       "provide it with site.Provide<server::(anonymous namespace)::Account>(...) or a step's "
       "context.Provide"},
  };
  for (const Case& c : cases) {
    web::Application app;
    web::RouteTable routes;
    if (c.page_step) app.AddMiddleware(web::Pages(templates));
    routes.Register("GET", "/", {c.handler});
    EXPECT_EQ(UnprovidedInput(app, routes).value_or(""), c.want) << c.label;
  }
}

}  // namespace
}  // namespace server
