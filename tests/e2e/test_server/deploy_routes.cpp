// A route that shows the forwarding headers a proxy in front of the server sets.
#include <string>

#include "test_routes.h"
#include "web/http/request.h"

namespace {

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  table.Register(
      "GET", "/_test/deploy/forwarded", {[](web::Request& request) {
        return "X-Real-IP: " + std::string(request.headers.Get("X-Real-IP")) +
               "\nX-Forwarded-Proto: " + std::string(request.headers.Get("X-Forwarded-Proto")) +
               "\nHost: " + std::string(request.headers.Get("Host")) + "\n";
      }});
});

}  // namespace
