// The services the assembled application offers the handlers of every request: its server log,
// its result writer, the route table under the routes role and the matched route under the route
// role. A service that is not registered answers 500 ("Value not found for type ...").
#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::Get;
using testing_support::ParsedResponse;
using testing_support::TestServer;

TEST(ApplicationServices, HandlersReceiveWhatTheSiteRegistered) {
  TestServer server;
  struct {
    const char* target;
    const char* want_body;
  } cases[] = {
      {"/_test/service/routes", "the site's route table"},
      {"/_test/service/route", "/_test/service/route"},
      {"/_test/service/server-log", "server log"},
      {"/_test/service/result-writer", "result writer"},
  };
  for (const auto& c : cases) {
    ParsedResponse response = Get(server.port, c.target);
    EXPECT_EQ(response.status, 200)
        << "GET " << c.target << ": status = " << response.status << "; want 200";
    EXPECT_EQ(response.body, c.want_body)
        << "GET " << c.target << ": body = " << response.body << "; want " << c.want_body;
  }
}

}  // namespace
