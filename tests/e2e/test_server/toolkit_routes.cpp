// Routes that echo what the site toolkit reads from a request, and redirect where they are told.
#include <string>

#include "test_routes.h"
#include "web/toolkit/form_body.h"
#include "web/toolkit/json_body.h"
#include "web/toolkit/json_response.h"
#include "web/toolkit/query_values.h"
#include "web/toolkit/redirect.h"
#include "web/toolkit/text_response.h"

namespace {

// A limit small enough for the tests to pass it, large enough for 64 KiB fields.
constexpr web::ToolkitOptions kOptions{.body_limit = 128 * 1024};

// Lines shows fields as "name=value" lines, the bytes as decoded.
std::string Lines(const web::FormValues& values) {
  std::string text;
  for (const web::FormField& field : values) text += field.name + "=" + field.value + "\n";
  return text;
}

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  table.Register("GET", "/_test/toolkit/query", {[](web::ResponseTracker& resp, web::Request& req) {
                   web::WriteText(resp, Lines(web::QueryValues(req)));
                 }});
  table.Register("POST", "/_test/toolkit/form", {[](web::ResponseTracker& resp, web::Request& req) {
                   const auto form = web::ReadForm(req, kOptions);
                   if (!form) return web::WriteRequestError(resp, form.Err());
                   web::WriteText(resp, Lines(*form));
                 }});
  table.Register("POST", "/_test/toolkit/json", {[](web::ResponseTracker& resp, web::Request& req) {
                   const auto value = web::ReadJson(req, kOptions);
                   if (!value) return web::WriteRequestError(resp, value.Err());
                   web::WriteJson(resp, {{"got", *value}}, 201);
                 }});
  table.Register("GET", "/_test/toolkit/redirect",
                 {[](web::ResponseTracker& resp, web::Request& req) {
                   web::Redirect(resp, web::QueryValues(req).Get("to").value_or("/"));
                 }});
});

}  // namespace
