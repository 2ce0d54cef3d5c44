// Routes for the hostile-input tests: a marker answer, the request that smuggling tries to sneak
// in, a body reader that tells a broken body from a whole one, a header echo, and handler-set
// headers holding line breaks.
#include <string>
#include <utility>

#include "test_routes.h"
#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"

namespace {

using web::Request;
using web::ResponseTracker;

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  table.Register("GET", "/_test/hostile/marker", {[] { return "marker"; }});
  for (const char* method : {"GET", "POST"}) {
    table.Register(method, "/_test/hostile/smuggled", {[] { return "smuggled"; }});
  }
  table.Register("POST", "/_test/hostile/body", {[](Request& request) {
                   std::string body = request.Body();
                   if (!request.BodyComplete()) return std::make_pair(400, std::string("broken"));
                   return std::make_pair(200, "body:" + body);
                 }});
  table.Register("GET", "/_test/hostile/echo-header", {[](Request& request) {
                   return "[" + std::string(request.headers.Get("X-Folded")) + "]";
                 }});
  table.Register("GET", "/_test/hostile/set-headers", {[](ResponseTracker& response) {
                   web::HeaderMap& headers = response.Headers();
                   headers.Set("X-Crlf", "a\r\nX-Injected: 1");
                   headers.Set("X-Lf", "b\nX-Injected: 2");
                   headers.Set("X-Cr", "c\rX-Injected: 3");
                   headers.Set("X-Name\r\nX-Injected", "4");
                   return "headers";
                 }});
});

}  // namespace
