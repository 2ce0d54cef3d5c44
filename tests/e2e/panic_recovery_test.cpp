// Failure reports and failure answers of panic recovery, through the real server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/html_escape.h"
#include "support/http_client.h"
#include "support/markup_text.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::ParsedResponse;
using testing_support::ServerConfig;
using testing_support::TestServer;
using testing_support::WithoutTags;

constexpr char kMessage[] = "<b>route failed</b> & 'quoted'";
constexpr char kEscapedMessage[] = "&lt;b&gt;route failed&lt;/b&gt; &amp; &#39;quoted&#39;";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Served is one request to a target and what the server logged for it on standard output.
struct Served {
  ParsedResponse response;
  std::string log;
};

Served Serve(TestServer& server, const std::string& target) {
  std::size_t before = server.process.Stdout().size();
  Served served;
  {
    HttpClient client(server.port);
    served.response = client.Request("GET", target);
  }
  for (int i = 0; i < 400; ++i) {
    served.log = server.process.Stdout().substr(before);
    if (served.log.find("Completed") != std::string::npos) break;
    usleep(5000);
  }
  return served;
}

// Listing is the stack listing of the request's PANIC report: the lines after it, up to the
// Completed line.
std::string Listing(const std::string& log) {
  std::size_t start = log.find('\n', log.find("[trellis] PANIC: ")) + 1;
  return log.substr(start, log.find("[trellis] Completed", start) - start);
}

// ExpectReport checks the request's log: the Started line, the PANIC line with the message, the
// listing starting at the throwing function, the Completed line with 500.
void ExpectReport(const std::string& log, const std::string& target) {
  std::vector<std::string> lines = Lines(log);
  ASSERT_GE(lines.size(), 5u) << log;
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(R"(\[trellis\] Started GET )" + target + R"( for 127\.0\.0\.1:\d+)")))
      << log;
  EXPECT_EQ(lines[1], std::string("[trellis] PANIC: ") + kMessage) << log;
  EXPECT_TRUE(std::regex_match(
      lines[2], std::regex(R"(/.*/tests/e2e/test_server/panic_routes\.cpp:\d+ \(0x[0-9a-f]+\))")))
      << log;
  EXPECT_EQ(lines[3], "\tFailInRoute: throw std::runtime_error(message);") << log;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].starts_with("[trellis]")) << "listing line " << i << " tagged: " << log;
  }
  EXPECT_TRUE(std::regex_match(
      lines.back(), std::regex(R"(\[trellis\] Completed 500 Internal Server Error in \d.*)")))
      << log;
}

TEST(PanicRecovery, DevelopmentPage) {
  TestServer server(ServerConfig::Defaults(), {{"TRELLIS_MODE", "development"}});
  Served served = Serve(server, "/_test/panic");
  ExpectReport(served.log, "/_test/panic");

  const ParsedResponse& response = served.response;
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.headers.Get("Content-Type"), "text/html");
  const std::string& page = response.body;
  for (const std::string& part :
       {std::string("<title>PANIC: ") + kEscapedMessage + "</title>", std::string("<h1>PANIC</h1>"),
        std::string("<pre style=\"font-weight: bold;\">") + kEscapedMessage + "</pre>",
        std::string("\tFailInRoute: throw std::runtime_error(message);")}) {
    EXPECT_NE(page.find(part), std::string::npos) << "no " << part << " in " << page;
  }
  // The listing block holds the logged listing as its text, the route's frames first and marked
  // as the site's, the library's after them folded.
  const std::string open = "</pre>\n<pre>";
  const std::size_t start = page.find(open) + open.size();
  const std::string block = page.substr(start, page.rfind("</pre>") - start);
  EXPECT_EQ(WithoutTags(block), base::EscapeHtml(Listing(served.log))) << block;
  EXPECT_TRUE(std::regex_search(
      block,
      std::regex(R"(^<span class="site">/[^<\n]*/tests/e2e/test_server/panic_routes\.cpp:)")))
      << block;
  EXPECT_NE(block.find(R"(<details class="library"><summary data-label=")"), std::string::npos)
      << block;
  EXPECT_EQ(testing_support::Get(server.port, "/_test/html").status, 200) << "still serving";
}

// A site's own failure page answers in production; one that cannot be rendered leaves the plain
// answer and a log line after the report, and the server goes on serving.
TEST(PanicRecovery, SiteFailurePage) {
  struct {
    std::string name;
    std::string mode;
    std::string template_text;  // empty: no page on disk
    std::string want_type;
    std::string want_body;  // for the development page, a part of it
    bool want_log_line;
  } cases[] = {
      {"production", "production", "<h1>{{site}} is down</h1>\n", "text/html; charset=utf-8",
       "<h1>&lt;Test&gt; site is down</h1>\n", false},
      {"missing page", "production", "", "text/plain; charset=utf-8", "500 Internal Server Error",
       true},
      {"broken page", "production", "{{#site}}", "text/plain; charset=utf-8",
       "500 Internal Server Error", true},
      {"development", "development", "<h1>{{site}} is down</h1>\n", "text/html", "<h1>PANIC</h1>",
       false},
  };
  for (const auto& c : cases) {
    TestServer server(ServerConfig::Defaults(), {{"TRELLIS_MODE", c.mode}});
    if (!c.template_text.empty()) server.dir.Write("site-templates/500.html", c.template_text);
    Served served = Serve(server, "/_test/panic-site-page");
    // The page's failure is logged on a line of its own between the report and Completed.
    std::string log = served.log;
    const std::size_t line =
        log.find("[trellis] Failure page not rendered: site-templates/500.html");
    EXPECT_EQ(line != std::string::npos, c.want_log_line) << c.name << ": " << log;
    if (line != std::string::npos) log.erase(line, log.find('\n', line) + 1 - line);
    ExpectReport(log, "/_test/panic-site-page");
    EXPECT_EQ(served.response.status, 500) << c.name;
    EXPECT_EQ(served.response.headers.Get("Content-Type"), c.want_type) << c.name;
    if (c.mode == "development") {
      EXPECT_NE(served.response.body.find(c.want_body), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(served.response.body, c.want_body) << c.name;
    }
    EXPECT_EQ(testing_support::Get(server.port, "/_test/html").status, 200) << "still serving";
  }
}

TEST(PanicRecovery, ProductionPlainText) {
  TestServer server(ServerConfig::Defaults(), {{"TRELLIS_MODE", "production"}});
  Served served = Serve(server, "/_test/panic");
  ExpectReport(served.log, "/_test/panic");

  const ParsedResponse& response = served.response;
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(response.headers.Get("Content-Length"), "25");
  EXPECT_EQ(response.body, "500 Internal Server Error");
}

TEST(PanicRecovery, FailureAfterPartOfTheBody) {
  TestServer server(ServerConfig::Defaults(), {{"TRELLIS_MODE", "production"}});
  Served served = Serve(server, "/_test/panic-partial");
  ExpectReport(served.log, "/_test/panic-partial");
  EXPECT_EQ(served.response.status, 200);
  EXPECT_EQ(served.response.body, "partial 500 Internal Server Error");
  EXPECT_NE(server.process.Stderr().find("http: multiple response.WriteHeader calls"),
            std::string::npos)
      << server.process.Stderr();
}

}  // namespace
