// The Started and Completed lines of the request log, through the real server.
#include <gtest/gtest.h>

#include <regex>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::TestServer;

class RequestLog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Logged sends one request and returns the log lines it produced.
  static std::string Logged(const std::string& target, const std::string& headers = "",
                            const std::string& host = "127.0.0.1") {
    size_t before = server_->process.Stdout().size();
    {
      HttpClient client(server_->port, host);
      client.Request("GET", target, headers);
    }
    // The Completed line follows the answer; a loaded machine may take a while to write it.
    for (int i = 0; i < 2000; ++i) {
      std::string out = server_->process.Stdout();
      std::string added = out.substr(before);
      if (added.find("Completed") != std::string::npos) return added;
      usleep(5000);
    }
    return server_->process.Stdout().substr(before);
  }
  static TestServer* server_;
};
TestServer* RequestLog::server_ = nullptr;

TEST_F(RequestLog, ClientAddress) {
  struct {
    std::string target;
    std::string headers;
    std::string host;
    std::string want_started;  // a regular expression for the Started line
  } cases[] = {
      {"/_test/html?id=7", "", "127.0.0.1", R"(Started GET /_test/html for 127\.0\.0\.1:\d+)"},
      {"/a%20b", "", "127.0.0.1", R"(Started GET /a b for 127\.0\.0\.1:\d+)"},
      {"/x", "x-real-ip: 10.0.0.5\r\nX-Forwarded-For: 1.2.3.4\r\n", "127.0.0.1",
       R"(Started GET /x for 10\.0\.0\.5)"},
      {"/x", "X-Real-IP: \r\nX-Forwarded-For: 1.2.3.4, 10.0.0.1\r\n", "127.0.0.1",
       R"(Started GET /x for 1\.2\.3\.4, 10\.0\.0\.1)"},
      {"/x", "", "::1", R"(Started GET /x for \[::1\]:\d+)"},
      // Control bytes and the backslash from the client are escaped: one line, no colours.
      {"/abc%0D", "", "127.0.0.1", R"(Started GET /abc\\x0D for 127\.0\.0\.1:\d+)"},
      {"/a%0D%0A%5Btrellis%5D%20Completed%20200%20OK", "", "127.0.0.1",
       R"(Started GET /a\\x0D\\x0A\[trellis\] Completed 200 OK for 127\.0\.0\.1:\d+)"},
      {"/%1B%5B31mred%00%7F", "", "127.0.0.1",
       R"(Started GET /\\x1B\[31mred\\x00\\x7F for 127\.0\.0\.1:\d+)"},
      {"/x%5Cx0A", "", "127.0.0.1", R"(Started GET /x\\x5Cx0A for 127\.0\.0\.1:\d+)"},
      {"/caf%C3%A9", "", "127.0.0.1", "Started GET /caf\xC3\xA9 for 127\\.0\\.0\\.1:\\d+"},
      // Of the control bytes a field value can carry only the tab gets past the parser.
      {"/x", "X-Real-IP: 10.0.0.5\t\\x1B\r\n", "127.0.0.1",
       R"(Started GET /x for 10\.0\.0\.5\\x09\\x5Cx1B)"},
      {"/x", "X-Forwarded-For: 1.2.3.4,\t10.0.0.1\r\n", "127.0.0.1",
       R"(Started GET /x for 1\.2\.3\.4,\\x0910\.0\.0\.1)"},
  };
  for (const auto& c : cases) {
    std::string lines = Logged(c.target, c.headers, c.host);
    EXPECT_TRUE(std::regex_search(lines, std::regex("^\\[trellis\\] " + c.want_started + "\n")))
        << c.target << " " << c.headers << ": " << lines;
  }
}

TEST_F(RequestLog, CompletedLine) {
  struct {
    std::string target;
    std::string want_completed;
  } cases[] = {
      {"/_test/html", R"(Completed 200 OK in \d[\d.]*(ns|us|ms|s)\n)"},
      {"/_test/nothing", R"(Completed 0  in \d[\d.]*(ns|us|ms|s)\n)"},
      {"/_test/twice", R"(Completed 202 Accepted in )"},
      {"/_test/status/299", R"(Completed 299  in )"},
  };
  for (const auto& c : cases) {
    std::string lines = Logged(c.target);
    EXPECT_TRUE(std::regex_search(lines, std::regex("\\[trellis\\] " + c.want_completed)))
        << c.target << ": " << lines;
    EXPECT_EQ(lines.find("\n\n"), std::string::npos) << "one line feed each: " << lines;
  }
}

}  // namespace
