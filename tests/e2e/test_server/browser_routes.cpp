// A failing route whose answer the browser tests render.
#include <stdexcept>
#include <string>

#include "test_routes.h"

namespace {

// The message holds a script element: a page that ran it would carry the title "script ran".
[[gnu::noinline]] void FailWithMarkup() {
  throw std::runtime_error("<script>document.title='script ran'</script> & more");
}

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  table.Register("GET", "/_test/browser/fail", {[] { FailWithMarkup(); }});
});

}  // namespace
