// Password hashes in a request leave the serving thread to the other connections: on a server
// with one serving thread, another connection is answered while a request is hashing.
#include <gtest/gtest.h>

#include <chrono>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::ParsedResponse;

TEST(PasswordHashing, OtherConnectionsAreServedMeanwhile) {
  testing_support::ServerConfig config = testing_support::ServerConfig::Defaults();
  config.go_max_procs = 1;
  testing_support::TestServer server(config);

  HttpClient hashing(server.port);
  hashing.Send("GET /_test/passwords/hash HTTP/1.1\r\nHost: x\r\n\r\n");
  // Hashing on the serving thread itself, no other answer could come while the hashes run, and
  // every one of these would say "no".
  HttpClient other(server.port);
  bool seen_hashing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!seen_hashing && std::chrono::steady_clock::now() < deadline) {
    const ParsedResponse answer = other.Request("GET", "/_test/passwords/hashing");
    ASSERT_EQ(answer.status, 200);
    seen_hashing = answer.body == "yes";
  }
  EXPECT_TRUE(seen_hashing) << "no answer came while the hashes ran";
  const ParsedResponse hashed = hashing.Read();
  EXPECT_EQ(hashed.status, 200);
  EXPECT_EQ(hashed.body, "checked");
}

}  // namespace
