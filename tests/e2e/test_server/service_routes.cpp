// Routes whose handlers declare the services the application offers every request, so that the
// end-to-end test sees what the assembled site registered.
#include "log/server_log.h"
#include "test_routes.h"
#include "web/pipeline/result_writer.h"

namespace {

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  // Handlers may ask for the router under the routes role; this one tells whether it got the
  // site's own table.
  table.Register("GET", "/_test/service/routes", {[&table](web::Routes& offered) {
                   return &offered == &table ? "the site's route table" : "another route table";
                 }});
  table.Register("GET", "/_test/service/route", {[](web::Route& route) {
                   return dynamic_cast<web::RouteEntry&>(route).Pattern();
                 }});
  table.Register("GET", "/_test/service/server-log",
                 {[](logging::ServerLog&) { return "server log"; }});
  table.Register("GET", "/_test/service/result-writer",
                 {[](web::ResultWriter&) { return "result writer"; }});
});

}  // namespace
