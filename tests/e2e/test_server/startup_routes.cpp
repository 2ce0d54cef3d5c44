// A route whose pattern comes from the environment, so that start-up can be given one that does
// not compile.
#include <cstdlib>

#include "test_routes.h"

namespace {

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  const char* pattern = std::getenv("TRELLIS_TEST_ROUTE_PATTERN");
  if (pattern != nullptr) table.Register("GET", pattern, {[] { return "pattern"; }});
});

}  // namespace
