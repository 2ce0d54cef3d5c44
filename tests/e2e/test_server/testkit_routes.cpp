// Routes for the test client's own tests: a redirect of any status, and an echo of what the
// client sent.
#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

#include "test_routes.h"
#include "web/http/request.h"
#include "web/toolkit/json_response.h"
#include "web/toolkit/query_values.h"
#include "web/toolkit/redirect.h"

namespace {

// Redirect answers ?status=N&to=TARGET (303 unless told) for any method.
void Redirect(web::ResponseTracker& resp, web::Request& req) {
  const web::FormValues query = web::QueryValues(req);
  const std::string status = query.Get("status").value_or("303");
  int code = 303;
  std::from_chars(status.data(), status.data() + status.size(), code);
  web::Redirect(resp, query.Get("to").value_or("/"), code);
}

// Echo answers with the request's method, target, body and the headers the client adds.
void Echo(web::ResponseTracker& resp, web::Request& req) {
  nlohmann::json headers = nlohmann::json::object();
  for (const char* name : {"Host", "Origin", "Cookie", "Content-Type", "X-CSRF-Token"}) {
    if (const std::string* value = req.headers.Find(name)) headers[name] = *value;
  }
  web::WriteJson(resp, {{"method", req.method},
                        {"target", req.target},
                        {"body", std::string(req.Body(1 << 20))},
                        {"headers", headers}});
}

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  for (const char* method : {"GET", "POST", "PUT"}) {
    table.Register(method, "/_test/testkit/redirect", {Redirect});
    table.Register(method, "/_test/testkit/echo", {Echo});
  }
});

}  // namespace
