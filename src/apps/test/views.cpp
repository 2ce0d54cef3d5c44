/*
 * Sets status 200 and returns a fixed text; request, database and parameters go unread.
 */
#include "apps/test/views.h"

namespace apps::test {

std::string_view DisplayTestPage(web::ResponseTracker& resp, web::Request&, orm::DatabaseEngine&,
                                 web::RouteParams&) {
  resp.WriteStatus(200);
  return "This is a response";
}

}  // namespace apps::test
