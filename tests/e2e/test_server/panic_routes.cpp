// Routes that fail, for the failure reports and answers of panic recovery.
#include <stdexcept>
#include <string>

#include "test_routes.h"
#include "web/pipeline/response_tracker.h"

namespace {

using web::ResponseTracker;

[[gnu::noinline]] void FailInRoute() {
  std::string message = "<b>route failed</b> & 'quoted'";
  throw std::runtime_error(message);
}

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  table.Register("GET", "/_test/panic", {[] { FailInRoute(); }});
  table.Register("GET", "/_test/panic-partial", {[](ResponseTracker& response) {
                   response.WriteStatus(200);
                   response.WriteBody("partial ");
                   FailInRoute();
                 }});
});

}  // namespace
