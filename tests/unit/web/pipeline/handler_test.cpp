#include "web/pipeline/handler.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <vector>

#include "log/server_log.h"
#include "web/pipeline/route_table.h"

namespace web {
namespace {

std::vector<std::type_index> InputsOf(const Handler& handler) {
  return {handler.Inputs().begin(), handler.Inputs().end()};
}

std::string ShowPage(const Request& request, RouteParams* params) {
  return request.path + std::string(params->Get("id"));
}

// A handler's inputs are known from its signature, before any request: the service types, with
// references, pointers and const taken off.
TEST(Handler, Inputs) {
  struct {
    const char* name;
    Handler handler;
    std::vector<std::type_index> want;
  } cases[] = {
      {"no inputs", [] {}, {}},
      {"references",
       [](ResponseTracker&, const Request&) {},
       {typeid(ResponseTracker), typeid(Request)}},
      {"a function with a pointer", &ShowPage, {typeid(Request), typeid(RouteParams)}},
      {"a lambda with a capture",
       [n = 1](logging::ServerLog*, const logging::ServerLog&) { return n; },
       {typeid(logging::ServerLog), typeid(logging::ServerLog)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InputsOf(c.handler), c.want) << c.name;
  }
}

// The route table shows every route's handlers and the not-found list, a not-found page with
// the inputs of the page it wraps.
TEST(Handler, RouteTableShowsItsHandlers) {
  RouteTable routes;
  routes.Register("GET", "/a", {[](RouteParams&) {}, [](Route&, RequestContext&) {}});
  routes.Register("GET", "/b", {&ShowPage});
  routes.SetNotFoundPage([](ResponseTracker&) { return "gone"; });

  ASSERT_EQ(routes.Entries().size(), 2u);
  const std::vector<Handler>& a = routes.Entries()[0]->Handlers();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(InputsOf(a[0]), std::vector<std::type_index>{typeid(RouteParams)});
  EXPECT_EQ(InputsOf(a[1]), (std::vector<std::type_index>{typeid(Route), typeid(RequestContext)}));
  EXPECT_EQ(routes.Entries()[1]->Pattern(), "/b");
  EXPECT_EQ(InputsOf(routes.Entries()[1]->Handlers()[0]),
            (std::vector<std::type_index>{typeid(Request), typeid(RouteParams)}));
  ASSERT_EQ(routes.NotFound().size(), 1u);
  EXPECT_EQ(InputsOf(routes.NotFound()[0]), std::vector<std::type_index>{typeid(ResponseTracker)});
}

}  // namespace
}  // namespace web
