// Connections beyond what the server can hold are closed at once, and the server goes on serving
// the others: past the connection cap, and when memory for another connection runs out.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;
using testing_support::TestServer;

// Open opens `count` connections that send the first bytes, if any, and nothing more.
std::vector<std::unique_ptr<HttpClient>> Open(int port, int count,
                                              std::string_view first_bytes = "") {
  std::vector<std::unique_ptr<HttpClient>> clients;
  for (int i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<HttpClient>(port));
    if (!first_bytes.empty()) clients.back()->Send(first_bytes);
  }
  return clients;
}

// CountClosed counts the connections the server has closed.
int CountClosed(std::vector<std::unique_ptr<HttpClient>>& clients) {
  int closed = 0;
  // A zero wait sees only what is closed by now, so the caller must first give the server time to
  // act.
  for (auto& client : clients) closed += client->Closed(std::chrono::milliseconds(0)) ? 1 : 0;
  return closed;
}

// Counts occurrences of the part, so a line containing it twice counts twice.
std::size_t CountLines(const std::string& text, const std::string& line_part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(line_part); at != std::string::npos;
       at = text.find(line_part, at + 1)) {
    ++count;
  }
  return count;
}

// ServedAgain waits until a fresh connection gets an answer to GET /test.
bool ServedAgain(int port) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The deadline is checked between attempts only. A refused connection and a status other than
  // 200 both lead to another try after 20 ms.
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      if (testing_support::Get(port, "/test").status == 200) return true;
    } catch (const std::exception&) {
      // closed unanswered: not yet
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(ConnectionLimits, ConnectionsPastTheCapAreClosedAtOnce) {
  constexpr int kCap = 4;
  ServerConfig config = ServerConfig::Defaults();
  config.integers["MaxConnections"] = kCap;
  TestServer server(config);
  std::vector<std::unique_ptr<HttpClient>> held = Open(server.port, kCap);
  // An answer proves that the server itself has taken the connection, so the cap is full before
  // the next ones are opened.
  for (auto& client : held) ASSERT_EQ(client->Request("GET", "/test").status, 200);

  std::vector<std::unique_ptr<HttpClient>> refused = Open(server.port, 3);
  for (auto& client : refused) EXPECT_TRUE(client->Closed(std::chrono::seconds(2)));
  for (auto& client : held) EXPECT_EQ(client->Request("GET", "/test").status, 200);
  // Three connections were refused but one line is wanted: the message must not be repeated for
  // each refusal.
  EXPECT_EQ(CountLines(server.process.Stderr(),
                       "http: closing connections at once: 4 "
                       "connections open\n"),
            1u)
      << server.process.Stderr();

  // Leaves three of four places taken. The server may notice the closing a little later, hence the
  // polling.
  held.pop_back();
  EXPECT_TRUE(ServedAgain(server.port));
  ::kill(server.process.Pid(), SIGTERM);
  EXPECT_EQ(server.process.Wait(), 0);
}

// VirtualMemory is the process's virtual memory size in bytes.
long long VirtualMemory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The kernel gives the size in kB: "VmSize: 1000 kB" yields 1000 * 1024 = 1024000. stoll skips
    // the leading blanks and stops at the unit.
    if (line.starts_with("VmSize:")) return std::stoll(line.substr(7)) * 1024;
  }
  // Reached when the file can't be read or has no such line; the test asserts that its baseline is
  // above 0.
  return 0;
}

TEST(ConnectionLimits, ConnectionsPastTheMemoryLimitAreClosedAndTheRestServed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory leaves no room for a memory limit";
#endif
  constexpr int kThreads = 2;
  constexpr long long kRoom = 48 << 20;  // about 90 stacks of connections
  constexpr int kFlood = 400;
  RunDir dir;
  ServerConfig config = ServerConfig::Defaults();
  config.go_max_procs = kThreads;
  dir.Write("conf/config.ini", config.ToToml());
  int port = std::stoi(config.values["ServerPort"]);

  // How much the server takes once every thread has served: the limit leaves room beyond it.
  long long baseline = 0;
  {
    ServerProcess::Options options;
    options.binary = TRELLIS_TEST_SERVER;
    options.port = port;
    ServerProcess probe(dir, options);
    for (int i = 0; i < 2 * kThreads; ++i)
      ASSERT_EQ(testing_support::Get(port, "/test").status, 200);
    baseline = VirtualMemory(probe.Pid());
    ::kill(probe.Pid(), SIGTERM);
    ASSERT_EQ(probe.Wait(), 0);
  }
  ASSERT_GT(baseline, 0);

  ServerProcess::Options options;
  options.binary = TRELLIS_TEST_SERVER;
  options.port = port;
  options.address_space_limit = baseline + kRoom;
  ServerProcess server(dir, options);
  std::vector<std::unique_ptr<HttpClient>> early;
  for (int i = 0; i < kThreads; ++i) {
    early.push_back(std::make_unique<HttpClient>(port));
    ASSERT_EQ(early.back()->Request("GET", "/test").status, 200);
  }
  // A connection that waits for a request holds no stack; one that has begun its head and waits
  // for the rest does.
  std::vector<std::unique_ptr<HttpClient>> flood =
      Open(port, kFlood, "GET /test HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int closed = CountClosed(flood);
  EXPECT_GT(closed, 0) << "all " << kFlood << " connections fit; make the room smaller";
  EXPECT_LT(closed, kFlood) << "no connection fit; make the room larger";
  std::size_t logged =
      CountLines(server.Stderr(), "http: closing connections at once: out of memory");
  EXPECT_GE(logged, 1u) << server.Stderr();
  EXPECT_LT(logged, static_cast<std::size_t>(std::max(closed, 2))) << server.Stderr();

  for (auto& client : early) EXPECT_EQ(client->Request("GET", "/test").status, 200);
  flood.clear();
  EXPECT_TRUE(ServedAgain(port));
  ::kill(server.Pid(), SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Stderr();
  EXPECT_NE(server.Stdout().find("[trellis] shut down\n"), std::string::npos);
}

}  // namespace
