// Routes that read and change the session, for the end-to-end session tests.
#include <boost/url/parse.hpp>
#include <string>

#include "test_routes.h"
#include "web/http/request.h"
#include "web/steps/sessions/session.h"

namespace {

using web::Request;
using web::Session;

// QueryParams calls visit with every decoded key and value of the request's query.
template <class Visit>
void QueryParams(const Request& request, Visit visit) {
  auto url = boost::urls::parse_origin_form(request.target);
  if (!url) return;
  for (auto param : url->params()) visit(param.key, param.value);
}

std::string Shown(const std::optional<nlohmann::json>& value) {
  return value ? value->dump() : "none";
}

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  // /_test/session/set?k=v&...: stores each value (as text) under its key.
  table.Register("GET", "/_test/session/set", {[](Session& session, Request& request) {
                   QueryParams(request, [&](const std::string& key, const std::string& value) {
                     session.Set(key, value);
                   });
                   return "ok";
                 }});
  // /_test/session/get?key=k: the value under k as JSON, or "none".
  table.Register("GET", "/_test/session/get", {[](Session& session, Request& request) {
                   std::string shown = "none";
                   QueryParams(request, [&](const std::string& name, const std::string& key) {
                     if (name == "key") shown = Shown(session.Get(key));
                   });
                   return shown;
                 }});
  // /_test/session/flash?add=m: adds m to the flash list.
  table.Register("GET", "/_test/session/flash", {[](Session& session, Request& request) {
                   QueryParams(request, [&](const std::string& name, const std::string& value) {
                     if (name == "add") session.AddFlash(value);
                   });
                   return "ok";
                 }});
  // /_test/session/flashes: takes the flash list and shows it as JSON, or "none".
  table.Register("GET", "/_test/session/flashes",
                 {[](Session& session) { return Shown(session.Flashes()); }});
});

}  // namespace
