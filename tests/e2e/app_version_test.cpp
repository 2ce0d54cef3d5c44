// The Server and X-App identification headers, through the real server.
#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::Get;
using testing_support::HttpClient;
using testing_support::ServerConfig;
using testing_support::TestServer;

TEST(AppVersion, HeadersFromTheConfiguration) {
  struct {
    std::string name, version, tagline;
    // Name and version are joined by a space only when both are set, so "" and "1.0" give "1.0". A
    // line break in the tagline arrives as a space, since a raw one would end the header line.
    std::string want_server, want_app;
  } cases[] = {
      {"demo", "1.0", "hello world", "demo 1.0", "hello world"},
      {"", "1.0", "t", "1.0", "t"},
      {"demo", "", "t", "demo", "t"},
      {"", "", "", "", ""},
      {"demo", "1.0", "two\nlines", "demo 1.0", "two lines"},
  };
  for (const auto& c : cases) {
    ServerConfig config = ServerConfig::Defaults();
    config.values["ServerAppName"] = c.name;
    config.values["ServerAppVersion"] = c.version;
    config.values["ServerAppTagline"] = c.tagline;
    // Each case needs a server of its own, started after its values are in the configuration.
    TestServer server(config);
    for (const char* method : {"GET", "HEAD"}) {
      HttpClient client(server.port);
      auto response = client.Request(method, "/_test/html");
      const std::string* server_header = response.headers.Find("Server");
      const std::string* app_header = response.headers.Find("X-App");
      // Find gives a pointer, so the all-empty case can tell a header sent with an empty value
      // from one not sent; the assertion also guards the dereferences below.
      ASSERT_NE(server_header, nullptr) << method << " " << c.name << "/" << c.version;
      ASSERT_NE(app_header, nullptr) << method << " " << c.tagline;
      EXPECT_EQ(*server_header, c.want_server) << method << " " << c.name << "/" << c.version;
      EXPECT_EQ(*app_header, c.want_app) << method << " " << c.tagline;
    }
  }
}

TEST(AppVersion, EmptyCompletionCarriesTheHeaders) {
  // No configuration is passed, so the expected values are those a default TestServer runs with.
  TestServer server;
  auto response = Get(server.port, "/_test/nothing");
  EXPECT_EQ(response.headers.Get("Server"), "trellis 1.0");
  EXPECT_EQ(response.headers.Get("X-App"), "hello world");
}

}  // namespace
