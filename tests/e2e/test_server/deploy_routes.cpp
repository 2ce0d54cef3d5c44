// Routes that show what a proxy in front of the server passes on: the forwarding headers, and
// a form under the CSRF step, which compares the Origin with the Host.
#include <string>

#include "test_routes.h"
#include "web/http/request.h"
#include "web/steps/csrf/csrf_protection.h"

namespace {

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  table.Register(
      "GET", "/_test/deploy/forwarded", {[](web::Request& request) {
        return "X-Real-IP: " + std::string(request.headers.Get("X-Real-IP")) +
               "\nX-Forwarded-Proto: " + std::string(request.headers.Get("X-Forwarded-Proto")) +
               "\nHost: " + std::string(request.headers.Get("Host")) + "\n";
      }});
  table.Register("POST", "/_test/deploy/form", {web::CsrfProtection(), [] { return "stored"; }});
});

}  // namespace
