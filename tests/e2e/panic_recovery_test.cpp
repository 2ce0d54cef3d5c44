// Failure reports and failure answers of panic recovery, through the real server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::ParsedResponse;
using testing_support::ServerConfig;
using testing_support::TestServer;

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
  EXPECT_EQ(testing_support::Get(server.port, "/_test/html").status, 200) << "still serving";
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
