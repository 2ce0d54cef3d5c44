// The test client for sites' tests against the test server: cookies, redirects, and the bodies
// and headers it sends.
#include "web/testkit/test_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "web/testkit/scratch_site.h"

namespace {

using web::testkit::Field;
using web::testkit::File;
using web::testkit::Response;
using web::testkit::ScratchSite;
using web::testkit::TestClient;
using namespace std::string_literals;

// TestClientTest runs the test server without a database, which these routes do not need.
class TestClientTest : public ::testing::Test {
 protected:
  ScratchSite site_{TRELLIS_TEST_SERVER, {{"DbSource", web::testkit::kRefusingDataSource}}};
  TestClient client_ = site_.Client();
};

// Redirect is the test route that redirects with the status to the target.
std::string Redirect(int status, const std::string& to) {
  return "/_test/testkit/redirect?status=" + std::to_string(status) + "&to=" + to;
}

TEST_F(TestClientTest, KeepsTheSessionCookie) {
  EXPECT_EQ(client_.Get("/_test/session/set?who=ann").body, "ok");
  ASSERT_NE(client_.Cookies().Find("session"), nullptr) << "no session cookie stored";
  EXPECT_EQ(client_.Get("/_test/session/get?key=who").body, "\"ann\"");
  // Another client has a jar of its own.
  EXPECT_EQ(site_.Client().Get("/_test/session/get?key=who").body, "none");
  client_.Cookies().Clear();
  EXPECT_EQ(client_.Get("/_test/session/get?key=who").body, "none");
}

TEST_F(TestClientTest, RedirectsAreFollowedOnlyWhenAsked) {
  const Response answer = client_.Get(Redirect(303, "/test"));
  EXPECT_EQ(answer.status, 303);
  EXPECT_EQ(answer.headers.Get("Location"), "/test");

  client_.FollowRedirects();
  const Response followed = client_.Get(Redirect(303, "/test"));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "This is a response");
  EXPECT_EQ(followed.target, "/test");
}

// 303, and 301 or 302 after a POST, become a GET without the body, as browsers do; 307 and 308
// repeat the request.
TEST_F(TestClientTest, FollowingARedirectKeepsOrDropsTheMethodByItsStatus) {
  client_.FollowRedirects();
  struct {
    std::string method;
    int status;
    std::string want_method;
    std::string want_body;
  } cases[] = {
      {"POST", 303, "GET", ""},     {"POST", 302, "GET", ""},     {"POST", 301, "GET", ""},
      {"POST", 307, "POST", "a=1"}, {"POST", 308, "POST", "a=1"}, {"PUT", 303, "GET", ""},
      {"PUT", 302, "PUT", "a=1"},   {"GET", 303, "GET", ""},
  };
  for (const auto& c : cases) {
    const std::string label = c.method + " then " + std::to_string(c.status);
    const Response answer = client_.Send(c.method, Redirect(c.status, "/_test/testkit/echo"), "a=1",
                                         "application/x-www-form-urlencoded");
    ASSERT_EQ(answer.status, 200) << label << ": " << answer.body;
    const nlohmann::json echo = answer.Json();
    EXPECT_EQ(echo["method"], c.want_method) << label;
    EXPECT_EQ(echo["body"], c.want_body) << label;
    EXPECT_EQ(echo["headers"].contains("Content-Type"), !c.want_body.empty()) << label;
  }
}

TEST_F(TestClientTest, RedirectTargetsAreResolvedAgainstTheServer) {
  client_.FollowRedirects();
  const std::string self = "http://127.0.0.1:" + std::to_string(site_.Port());
  struct {
    std::string location;
    std::string want_target;
  } cases[] = {
      {"/test", "/test"},
      {"echo%3Fx%3D1", "/_test/testkit/echo?x=1"},  // beside the redirecting path
      {self + "/test", "/test"},
      {"%3Fto%3D/test", "/test"},  // the same path with another query, which redirects again
  };
  for (const auto& c : cases) {
    const Response answer = client_.Get(Redirect(303, c.location));
    EXPECT_EQ(answer.status, 200) << c.location << ": " << answer.body;
    EXPECT_EQ(answer.target, c.want_target) << c.location;
  }
  EXPECT_THROW(client_.Get(Redirect(303, "http://example.com/")), std::runtime_error);
}

TEST_F(TestClientTest, RedirectsBeyondTheLimitThrow) {
  // Three hops: each redirect names the next, URL-encoded once more.
  const std::string three =
      Redirect(303, "/_test/testkit/redirect%3Fto%3D/_test/testkit/redirect%253Fto%253D/test");
  client_.FollowRedirects(true, 3);
  EXPECT_EQ(client_.Get(three).body, "This is a response");
  client_.FollowRedirects(true, 2);
  try {
    client_.Get(three);
    ADD_FAILURE() << "three redirects followed with a limit of two";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).find("more than 2 redirects"), 0u) << error.what();
  }
}

// Unsafe requests carry the server's origin, as a browser's do, unless told otherwise; the
// bodies carry their types.
TEST_F(TestClientTest, SendsTheOriginAndTheBodiesTypes) {
  const std::string authority = "127.0.0.1:" + std::to_string(site_.Port());
  nlohmann::json echo = client_.Get("/_test/testkit/echo").Json();
  EXPECT_EQ(echo["headers"], nlohmann::json({{"Host", authority}}));

  echo = client_.PostForm("/_test/testkit/echo", {{"name", "Ann Lee"}, {"x", "&="}}).Json();
  EXPECT_EQ(echo["body"], "name=Ann+Lee&x=%26%3D");
  EXPECT_EQ(echo["headers"]["Origin"], "http://" + authority);
  EXPECT_EQ(echo["headers"]["Content-Type"], "application/x-www-form-urlencoded");

  echo = client_.PostJson("/_test/toolkit/json", {{"n", 1}, {"list", {"a", "b"}}}).Json();
  EXPECT_EQ(echo, nlohmann::json({{"got", {{"n", 1}, {"list", {"a", "b"}}}}}));

  client_.SendOrigin(false);
  echo = client_.Send("PUT", "/_test/testkit/echo", "x").Json();
  EXPECT_FALSE(echo["headers"].contains("Origin")) << echo.dump();
  // A header the caller gives replaces the client's own.
  echo = client_.Get("/_test/testkit/echo", {{"Host", "example.com"}}).Json();
  EXPECT_EQ(echo["headers"]["Host"], "example.com");
}

TEST_F(TestClientTest, PostsMultipartFieldsAndFiles) {
  site_.Dir().Mkdir("uploads");
  const std::string content = "line one\r\n--not a boundary\r\n\0binary"s;
  const Response answer = client_.PostMultipart(
      "/_test/upload", {Field("author", "Pia"), File("picture", "me.txt", content, "text/plain"),
                        Field("empty", ""), File("none", "", "")});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_NE(answer.body.find("field author=Pia\n"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find("field empty=\n"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find("file picture me.txt text/plain " + std::to_string(content.size())),
            std::string::npos)
      << answer.body;
}

// The client keeps its connection between requests; one the server closed while idle is replaced
// before the next request goes out.
TEST(TestClient, AConnectionTheServerClosedIsReplaced) {
  ScratchSite site(TRELLIS_TEST_SERVER,
                   {{"DbSource", web::testkit::kRefusingDataSource}, {"IdleTimeout", 1}});
  TestClient client = site.Client();
  EXPECT_EQ(client.Get("/test").status, 200);
  EXPECT_EQ(client.Get("/test").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(client.Get("/test").body, "This is a response");
}

// A response that is no JSON says so, with the target it answered.
TEST_F(TestClientTest, JsonOfATextAnswerThrows) {
  const Response answer = client_.Get("/test");
  try {
    (void)answer.Json();
    ADD_FAILURE() << "Json() of a text answer returned";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "the answer to /test is no JSON: This is a response");
  }
}

}  // namespace
