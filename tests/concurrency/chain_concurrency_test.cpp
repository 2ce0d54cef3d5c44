// Many requests at once through the whole chain, in-process: threads serve their requests
// through the one assembled application, as the server's serving threads do, and each answer is
// the one a lone request gets. Sessions show that no request sees another's values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/assembled_site.h"
#include "support/response_recorder.h"
#include "support/run_dir.h"
#include "web/pipeline/route_params.h"
#include "web/steps/sessions/session.h"

namespace {

using testing_support::MakeRequest;
using testing_support::ResponseRecorder;

constexpr int kThreads = 8;
// With nine cases in a round, ManyRequestsAtOnce serves 8 * 40 * 9 = 2880 requests.
constexpr int kRounds = 40;

// One site serves both tests: it is built once for the suite and held in static members, so state
// left by one request is there for the next ones to trip over.
class ChainConcurrency : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::RunDir;
    dir_->Write("public/hello.txt", std::string(100, 'h'));
    dir_->Write("public/docs/index.html", "<p>docs</p>");
    dir_->Write("static/only.txt", "only in static");
    dir_->Write("static/templates/404.html", "<html>not found</html>");
    quiet_fd_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    site_ = new testing_support::AssembledSite(dir_->Path(), quiet_fd_);
    web::RouteTable& routes = site_->Routes();
    // The routes are added here, before any test starts its threads, so the table does not change
    // while requests are being served.
    routes.Register("GET", "/_test/session/:value",
                    {[](web::Session& session, web::RouteParams& params) {
                      session.Set("value", std::string(params.Get("value")));
                      return "set";
                    }});
    routes.Register("GET", "/_test/session", {[](web::Session& session) {
                      auto value = session.Get("value");
                      // A session without the value answers "none", which no thread ever stores,
                      // so an empty session can be told from one holding another request's value.
                      return value ? value->get<std::string>() : std::string("none");
                    }});
    // The return type is spelled out because a body that only throws would otherwise be deduced to
    // return void.
    routes.Register("GET", "/_test/fail",
                    {[]() -> std::string { throw std::runtime_error("failure on purpose"); }});
  }
  static void TearDownTestSuite() {
    // The site was given the directory's path and the descriptor, so it goes first, while both
    // still exist.
    delete site_;
    ::close(quiet_fd_);
    delete dir_;
  }

  // Runs the request to its end on the calling thread. Request and recorder are locals of the
  // call, so callers on different threads share only the site.
  static ResponseRecorder Serve(const std::string& target,
                                std::vector<std::pair<std::string, std::string>> headers = {}) {
    web::Request request = MakeRequest("GET", target, std::move(headers));
    ResponseRecorder response;
    site_->App().ServeRequest(response, request);
    return response;
  }

  static testing_support::RunDir* dir_;
  static int quiet_fd_;
  static testing_support::AssembledSite* site_;
};
testing_support::RunDir* ChainConcurrency::dir_ = nullptr;
int ChainConcurrency::quiet_fd_ = -1;
testing_support::AssembledSite* ChainConcurrency::site_ = nullptr;

TEST_F(ChainConcurrency, ManyRequestsAtOnce) {
  struct {
    const char* target;
    const char* range;  // nullptr: none
    // A missing page is expected with 200 and the fallback page, and /docs without its slash with
    // a redirect.
    int want_status;
    // Byte ranges include both ends, so bytes=0-9 is ten characters.
    std::string want_body;  // empty: not compared
  } cases[] = {
      {"/test", nullptr, 200, "This is a response"},
      {"/hello.txt", nullptr, 200, std::string(100, 'h')},
      {"/hello.txt", "bytes=0-9", 206, std::string(10, 'h')},
      {"/hello.txt", "bytes=0-1,5-9", 206, ""},
      {"/only.txt", nullptr, 200, "only in static"},
      {"/docs/", nullptr, 200, "<p>docs</p>"},
      {"/docs", nullptr, 302, ""},
      {"/missing", nullptr, 200, "<html>not found</html>"},
      {"/_test/fail", nullptr, 500, ""},
  };
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Each thread counts the latch down and blocks until all eight have arrived, so the first
      // requests fall together.
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        for (const auto& c : cases) {
          std::vector<std::pair<std::string, std::string>> headers;
          if (c.range) headers.emplace_back("Range", c.range);
          ResponseRecorder response = Serve(c.target, headers);
          EXPECT_EQ(response.status, c.want_status) << "GET " << c.target;
          if (!c.want_body.empty()) {
            EXPECT_EQ(response.body, c.want_body) << "GET " << c.target;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

TEST_F(ChainConcurrency, SessionsStayApart) {
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; the latch can be taken by reference
    // because the threads are joined before it goes out of scope.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        // Unique to thread and round, such as "t3r7", so a mixed-up session shows whose value
        // leaked.
        std::string value = "t" + std::to_string(t) + "r" + std::to_string(round);
        ResponseRecorder set = Serve("/_test/session/" + value);
        std::string cookie(set.sent_headers.Get("Set-Cookie"));
        // A failed assertion returns from this lambda only: this thread stops and the others
        // finish their rounds.
        ASSERT_FALSE(cookie.empty()) << "no session cookie for " << value;
        // Keeps the name=value pair and drops the attributes: "a=b; Path=/" becomes "a=b". Without
        // a semicolon, find gives npos and the whole text stays.
        cookie = cookie.substr(0, cookie.find(';'));
        EXPECT_EQ(Serve("/_test/session", {{"Cookie", cookie}}).body, value);
        // A request without the cookie must get a fresh session, even right after this thread
        // stored a value.
        EXPECT_EQ(Serve("/_test/session").body, "none");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
