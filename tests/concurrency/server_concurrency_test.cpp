// Many simultaneous connections to the built server with several serving threads: every answer
// is the one a lone request gets, and the server reports no data race on its standard error
// (which holds the sanitizer's reports in the ThreadSanitizer build).
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::ParsedResponse;

constexpr int kClients = 16;
constexpr int kRounds = 25;

TEST(ServerConcurrency, ManyConnectionsAtOnce) {
  testing_support::ServerConfig config = testing_support::ServerConfig::Defaults();
  config.go_max_procs = 4;
  testing_support::TestServer server(config);
  server.dir.Write("public/hello.txt", std::string(100, 'h'));
  server.dir.Write("static/only.txt", "only in static");
  server.dir.Write("static/templates/404.html", "<html>not found</html>");

  struct {
    const char* target;
    const char* extra_headers;
    int want_status;
    std::string want_body;
  } cases[] = {
      {"/test", "", 200, "This is a response"},
      {"/hello.txt", "", 200, std::string(100, 'h')},
      {"/hello.txt", "Range: bytes=90-\r\n", 206, std::string(10, 'h')},
      {"/only.txt", "", 200, "only in static"},
      {"/missing", "", 200, "<html>not found</html>"},
  };
  std::latch start(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      HttpClient client(server.port);
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        for (const auto& want : cases) {
          ParsedResponse response = client.Request("GET", want.target, want.extra_headers);
          EXPECT_EQ(response.status, want.want_status) << "GET " << want.target;
          EXPECT_EQ(response.body, want.want_body) << "GET " << want.target;
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();

  EXPECT_EQ(server.process.Stderr().find("ThreadSanitizer"), std::string::npos)
      << server.process.Stderr();
  EXPECT_EQ(server.process.Stderr().find("http: panic"), std::string::npos)
      << server.process.Stderr();
}

}  // namespace
