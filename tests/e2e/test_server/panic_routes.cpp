// Routes that fail, for the failure reports and answers of panic recovery.
#include <stdexcept>
#include <string>

#include "test_routes.h"
#include "web/pipeline/request_context.h"
#include "web/pipeline/response_tracker.h"
#include "web/templates/failure_page.h"

namespace {

using web::ResponseTracker;

// A site's failure page from site-templates/500.html in the run directory, for one route only:
// the delivered answer stays the plain text everywhere else.
const web::TemplateSet site_templates("site-templates");
web::FailurePage failure_page(site_templates, "500", {{"site", "<Test> site"}});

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
  table.Register("GET", "/_test/panic-site-page", {[](web::RequestContext& context) {
                   // Straight into the request's registry: the page is static and must still be
                   // there when recovery, earlier in the chain, answers after the route unwound.
                   context.Registry().Provide(failure_page);
                   FailInRoute();
                 }});
});

}  // namespace
