// The guard on routes of the assembled server, in-process: a request whose session lacks the
// key never reaches the guarded handler, and the "next" it is sent on with brings it back.
#include "web/steps/sign_in/require_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/assembled_site.h"
#include "support/response_recorder.h"
#include "support/run_dir.h"
#include "web/pipeline/route_params.h"
#include "web/steps/sessions/session.h"
#include "web/steps/sign_in/next_path.h"
#include "web/toolkit/query_values.h"

namespace {

using testing_support::MakeRequest;
using testing_support::ResponseRecorder;

// The tests share one assembled site, built before the first of them and kept in static members,
// because the suite's set-up and tear-down run without a fixture object. Sessions do not leak
// between requests, as a request carries just the cookie passed to Serve.
class RequireSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::RunDir;
    dir_->Write("static/templates/404.html", "<html>not found</html>");
    // What is written to this descriptor is discarded. The site is given it at construction, so it
    // stays open until the site is deleted.
    quiet_fd_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    site_ = new testing_support::AssembledSite(dir_->Path(), quiet_fd_);
    web::RouteTable& routes = site_->Routes();
    // The guard comes first in both handler lists, so it can answer before the counting handler
    // behind it runs. Only GET and POST are registered; the HEAD case below is answered through
    // the GET route.
    const web::Handler guard = web::RequireSession("user", "/signin");
    routes.Register("GET", "/notes", {guard, [] {
                                        ++guarded_calls_;
                                        return "notes";
                                      }});
    routes.Register("POST", "/notes", {guard, [] {
                                         ++guarded_calls_;
                                         return "posted";
                                       }});
    // Stand-ins for the site's own pages: a sign-in that renews the session and stores the
    // user, and pages that leave a session without one.
    routes.Register("GET", "/_test/sign-in/:user",
                    {[](web::Session& session, web::RouteParams& params) {
                      session.Renew();
                      session.Set("user", std::string(params.Get("user")));
                      return "signed in";
                    }});
    routes.Register("GET", "/_test/null-user", {[](web::Session& session) {
                      // The key is present here but holds a JSON null, which the guard must treat
                      // like a missing user.
                      session.Set("user", nullptr);
                      return "null";
                    }});
    routes.Register("GET", "/_test/other-key", {[](web::Session& session) {
                      session.Set("cart", 3);
                      return "other";
                    }});
  }
  static void TearDownTestSuite() {
    // The site goes first, since it was built on the folder and the descriptor that are released
    // after it.
    delete site_;
    ::close(quiet_fd_);
    delete dir_;
  }

  // Sends one request through the whole application without a socket and returns the recorded
  // answer. An empty cookie means that no Cookie header is sent, not an empty one.
  static ResponseRecorder Serve(const std::string& method, const std::string& target,
                                const std::string& cookie = "") {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!cookie.empty()) headers.emplace_back("Cookie", cookie);
    web::Request request = MakeRequest(method, target, std::move(headers));
    ResponseRecorder response;
    site_->App().ServeRequest(response, request);
    return response;
  }
  // CookieFrom serves the target and returns the session cookie it set, as a Cookie header.
  static std::string CookieFrom(const std::string& target) {
    const ResponseRecorder response = Serve("GET", target);
    const std::string set_cookie(response.sent_headers.Get("Set-Cookie"));
    // This is an EXPECT because the fatal ASSERT macros work only in functions returning void.
    // After a failure an empty string is returned, and Serve then sends no cookie.
    EXPECT_FALSE(set_cookie.empty()) << target << " set no cookie";
    // A Cookie header takes just the name and value, so the attributes from the first semicolon on
    // are cut off: "s=abc; Path=/" becomes "s=abc".
    return set_cookie.substr(0, set_cookie.find(';'));
  }

  static testing_support::RunDir* dir_;
  static int quiet_fd_;
  static testing_support::AssembledSite* site_;
  static int guarded_calls_;
};
testing_support::RunDir* RequireSessionTest::dir_ = nullptr;
int RequireSessionTest::quiet_fd_ = -1;
testing_support::AssembledSite* RequireSessionTest::site_ = nullptr;
int RequireSessionTest::guarded_calls_ = 0;

TEST_F(RequireSessionTest, LetsOnlyASignedInSessionThrough) {
  // The three cookies are fetched once, before the table, and can be used for several rows, such
  // as the signed-in one for both GET and POST.
  const std::string signed_in = CookieFrom("/_test/sign-in/ann");
  const std::string null_user = CookieFrom("/_test/null-user");
  const std::string other_key = CookieFrom("/_test/other-key");
  struct {
    std::string label;
    std::string method;
    std::string target;
    std::string cookie;
    // GET and HEAD are sent to the sign-in page with 303, whereas POST is refused with 403: a
    // client follows a 303 with a GET, which would not repeat the posted body.
    int want_status;
    std::string want_location;  // empty: none
    std::string want_body;      // empty: not compared
    bool want_guarded_call;
  } cases[] = {
      {"GET without a cookie", "GET", "/notes?page=2", "", 303, "/signin?next=%2Fnotes%3Fpage%3D2",
       "Redirecting to /signin?next=%2Fnotes%3Fpage%3D2\n", false},
      {"HEAD without a cookie", "HEAD", "/notes", "", 303, "/signin?next=%2Fnotes", "", false},
      {"POST without a cookie", "POST", "/notes", "", 403, "", "Forbidden: sign in first.\n",
       false},
      {"GET with the user's key null", "GET", "/notes", null_user, 303, "/signin?next=%2Fnotes", "",
       false},
      {"GET with another key only", "GET", "/notes", other_key, 303, "/signin?next=%2Fnotes", "",
       false},
      {"POST with another key only", "POST", "/notes", other_key, 403, "", "", false},
      {"GET signed in", "GET", "/notes?page=2", signed_in, 200, "", "notes", true},
      {"POST signed in", "POST", "/notes", signed_in, 200, "", "posted", true},
  };
  for (const auto& c : cases) {
    // The counter is shared by the whole suite and is not reset, so each case compares it with its
    // value just before the request.
    const int calls_before = guarded_calls_;
    const ResponseRecorder response = Serve(c.method, c.target, c.cookie);
    EXPECT_EQ(response.status, c.want_status) << c.label;
    // Unlike the body, an empty location is compared too, so a refused POST must not carry a
    // Location.
    EXPECT_EQ(response.sent_headers.Get("Location"), c.want_location) << c.label;
    if (!c.want_body.empty()) {
      EXPECT_EQ(response.body, c.want_body) << c.label;
    }
    EXPECT_EQ(guarded_calls_ > calls_before, c.want_guarded_call)
        << c.label << ": the guarded handler " << (c.want_guarded_call ? "did not run" : "ran");
  }
}

// The "next" of the guard's redirect, read back by a sign-in page from its query, is the
// original target exactly; one a visitor made up to point elsewhere gives the fallback.
TEST_F(RequireSessionTest, NextLeadsBackAndNowhereElse) {
  struct {
    // The first two rows serve a guarded page while the table is being built and use the Location
    // that the guard really sent; the others are written by hand.
    std::string target;  // of the sign-in page: a guard's redirect, or one made up
    std::string want;
  } cases[] = {
      {std::string(Serve("GET", "/notes?page=2&q=a%26b").sent_headers.Get("Location")),
       "/notes?page=2&q=a%26b"},
      {std::string(Serve("GET", "/notes").sent_headers.Get("Location")), "/notes"},
      {"/signin?next=%2F%2Fevil.example", "/"},
      {"/signin?next=//evil.example", "/"},
      {"/signin?next=https%3A%2F%2Fevil.example", "/"},
      {"/signin?next=https://evil.example/notes", "/"},
      {"/signin?next=%2F%5Cevil.example", "/"},
      {"/signin?next=%2F%09%2Fevil.example", "/"},
      {"/signin", "/"},
  };
  for (const auto& c : cases) {
    // The sign-in page itself is not served: the request exists so that its query can be read as
    // such a page would read it.
    const web::Request sign_in_page = MakeRequest("GET", c.target);
    // Reading the query undoes one level of escaping: "%2F%2Fevil.example" becomes
    // "//evil.example" before NextPath sees it, while the "%26" in the original target must still
    // be "%26" afterwards. A missing "next" becomes an empty string, which leads to the fallback.
    const std::string next = web::QueryValues(sign_in_page).Get("next").value_or("");
    EXPECT_EQ(web::NextPath(next), c.want) << "the sign-in page at " << c.target;
  }
}

}  // namespace
