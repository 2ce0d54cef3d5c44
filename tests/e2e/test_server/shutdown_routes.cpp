// A page that holds its serving thread without yielding, as a site's blocking call would, so
// that a stop must come through without that thread.
#include <chrono>
#include <thread>

#include "test_routes.h"

namespace {

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  table.Register("GET", "/_test/shutdown/stuck", {[] {
                   std::this_thread::sleep_for(std::chrono::seconds(60));
                   return "unstuck";
                 }});
});

}  // namespace
