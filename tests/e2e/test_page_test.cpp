// GET /test through the whole chain, with the database out of reach.
#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::TestServer;

// Requests for /test in several spellings must get the same fixed text and headers, while a POST
// passes it by and ends in an empty 200. Each test starts its own server and adds no files to it,
// so there is no not-found page to fill that empty answer.
TEST(TestPage, Answers) {
  TestServer server;
  // A trailing slash, a query and an escaped letter (%73 is "s") all lead to the same page.
  struct {
    const char* method;
    const char* target;
    int want_status;
    const char* want_body;
  } cases[] = {
      {"GET", "/test", 200, "This is a response"},
      {"GET", "/test/", 200, "This is a response"},
      {"GET", "/test?anything", 200, "This is a response"},
      {"GET", "/te%73t", 200, "This is a response"},
      {"HEAD", "/test", 200, ""},
  };
  for (const auto& c : cases) {
    HttpClient client(server.port);
    auto response = client.Request(c.method, c.target);
    EXPECT_EQ(response.status, c.want_status) << c.method << " " << c.target;
    EXPECT_EQ(response.body, c.want_body) << c.method << " " << c.target;
    // The text is 18 bytes long, and HEAD must announce that length although its body is empty.
    EXPECT_EQ(response.headers.Get("Content-Length"), "18") << c.method << " " << c.target;
    EXPECT_EQ(response.headers.Get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(response.headers.Get("Server"), "trellis 1.0");
    EXPECT_EQ(response.headers.Get("X-App"), "hello world");
    EXPECT_FALSE(response.headers.Get("Date").empty());
    EXPECT_FALSE(response.headers.Has("Set-Cookie"));
  }
  // Nothing about the unreachable database is logged.
  std::string out = server.process.Stdout();
  // The output is read after the requests, so an attempt to reach the database during one of them
  // would show here.
  EXPECT_EQ(out.find("trellis/trellis"), std::string::npos) << out;
  EXPECT_EQ(out.find("127.0.0.1:1"), std::string::npos) << out;
}

TEST(TestPage, PostTakesTheNotFoundPath) {
  TestServer server;
  HttpClient client(server.port);
  client.Send("POST /test HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  auto response = client.Read();
  EXPECT_EQ(response.status, 200);
  // Status 200 alone would also fit the page itself; the empty body shows that the page did not
  // answer.
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.headers.Get("Content-Length"), "0");
}

}  // namespace
