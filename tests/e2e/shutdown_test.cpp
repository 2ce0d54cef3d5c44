// Stopping the real server: a stop signal lets answers in progress finish, refuses new
// connections, ends idle ones and exits with status 0; a second signal ends it at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::ServerConfig;
using testing_support::TestServer;

constexpr std::size_t kFileSize = 16 << 20;
constexpr std::size_t kHeadBytes = 64 << 10;

// FileContent is a body in which a byte out of place shows.
std::string FileContent() {
  std::string content(kFileSize, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
  return content;
}

// Download is a GET of a public file over a socket with a small receive buffer, read only as
// fast as the test asks, so that the answer is still on its way when the server is told to stop.
class Download {
 public:
  Download(int port, const std::string& path) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    int buffer = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (connected_) connected_ = ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) > 0;
  }
  ~Download() { ::close(fd_); }
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  bool Connected() const { return connected_; }

  // Read reads until `total` bytes have come in all, pausing between reads; false when the
  // connection ends first.
  bool Read(std::size_t total, std::chrono::microseconds pause = {}) {
    char block[65536];
    while (received_.size() < total) {
      ssize_t n = ::recv(fd_, block, std::min(sizeof block, total - received_.size()), 0);
      if (n <= 0) return false;
      received_.append(block, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(pause);
    }
    return true;
  }

  // Ended reports whether the server closed the connection after what was read.
  bool Ended() {
    char byte;
    return ::recv(fd_, &byte, 1, 0) <= 0;
  }

  // Body is what came after the answer's head.
  std::string Body() const {
    std::size_t end = received_.find("\r\n\r\n");
    return end == std::string::npos ? "" : received_.substr(end + 4);
  }
  std::size_t HeadSize() const {
    std::size_t end = received_.find("\r\n\r\n");
    return end == std::string::npos ? 0 : end + 4;
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};

// Refuses reports whether a new connection to the port is refused.
bool Refuses(int port) {
  return !testing_support::WaitUntilAccepting(port, std::chrono::milliseconds(0));
}

TEST(Shutdown, DownloadInProgressFinishesAndNewConnectionsAreRefused) {
  struct {
    int signal;
    long long shutdown_timeout;
  } cases[] = {
      {SIGTERM, 30},
      {SIGINT, 30},
      {SIGTERM, 0},                 // no limit
      {SIGTERM, 1000000000000000},  // too long for the clock: no limit either
  };
  for (const auto& [signal, shutdown_timeout] : cases) {
    ServerConfig config = ServerConfig::Defaults();
    config.integers["ShutdownTimeout"] = shutdown_timeout;
    TestServer server(config);
    const std::string content = FileContent();
    server.dir.Write("public/big.bin", content);
    Download download(server.port, "/big.bin");
    ASSERT_TRUE(download.Connected());
    ASSERT_TRUE(download.Read(kHeadBytes)) << signal;

    ::kill(server.process.Pid(), signal);
    EXPECT_TRUE(server.process.WaitForOutput("[trellis] shutting down: draining 1 connection\n"))
        << signal << ": " << server.process.Stdout();
    EXPECT_TRUE(Refuses(server.port)) << signal;
    // The rest takes a while to read: the server waits for it.
    ASSERT_TRUE(download.Read(download.HeadSize() + kFileSize, std::chrono::microseconds(200)))
        << signal << ": got " << download.Body().size() << " of " << kFileSize;
    EXPECT_TRUE(download.Body() == content) << signal;
    EXPECT_TRUE(download.Ended()) << signal;

    EXPECT_EQ(server.process.Wait(std::chrono::seconds(10)), 0) << signal;
    std::string out = server.process.Stdout();
    std::size_t draining = out.find("[trellis] shutting down: draining 1 connection\n");
    std::size_t completed = out.find("[trellis] Completed 200 OK");
    EXPECT_TRUE(draining < completed && out.ends_with("\n[trellis] shut down\n"))
        << signal << ": " << out;
  }
}

TEST(Shutdown, ServerWithoutConnectionsStopsQuietly) {
  TestServer server;
  ::kill(server.process.Pid(), SIGTERM);
  EXPECT_EQ(server.process.Wait(), 0);
  EXPECT_TRUE(server.process.Stdout().ends_with(
      "[trellis] shutting down: draining 0 connections\n[trellis] shut down\n"))
      << server.process.Stdout();
  EXPECT_EQ(server.process.Stderr().find("http: "), std::string::npos) << server.process.Stderr();
}

TEST(Shutdown, ConnectionsWaitingForARequestAreClosed) {
  ServerConfig config = ServerConfig::Defaults();
  config.integers["ReadTimeout"] = 2;
  TestServer server(config);
  HttpClient kept_alive(server.port);
  EXPECT_EQ(kept_alive.Request("GET", "/test").status, 200);
  HttpClient silent(server.port);
  HttpClient half_sent(server.port);
  half_sent.Send("GET /test HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  // Give the server the time to take all three.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  auto began = std::chrono::steady_clock::now();
  ::kill(server.process.Pid(), SIGTERM);
  EXPECT_TRUE(kept_alive.Closed(std::chrono::seconds(1)));
  EXPECT_TRUE(silent.Closed(std::chrono::seconds(1)));
  // A request half sent is in progress: it gets its read limit, not the whole drain limit.
  EXPECT_EQ(server.process.Wait(std::chrono::seconds(10)), 0);
  // Whatever the read limit answers, the connection ends with it.
  half_sent.ReadAll(std::chrono::milliseconds(100));
  EXPECT_TRUE(half_sent.Closed(std::chrono::milliseconds(100)));
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  EXPECT_NE(server.process.Stdout().find("[trellis] shut down\n"), std::string::npos)
      << server.process.Stdout();
}

TEST(Shutdown, SecondSignalEndsAtOnce) {
  struct {
    int first;
    int second;
  } cases[] = {
      {SIGTERM, SIGTERM},
      {SIGINT, SIGINT},
      {SIGTERM, SIGINT},
  };
  for (const auto& c : cases) {
    TestServer server;
    server.dir.Write("public/big.bin", FileContent());
    Download stalled(server.port, "/big.bin");
    ASSERT_TRUE(stalled.Read(kHeadBytes));
    ::kill(server.process.Pid(), c.first);
    ASSERT_TRUE(server.process.WaitForOutput("shutting down")) << server.process.Stdout();
    ::kill(server.process.Pid(), c.second);
    EXPECT_EQ(server.process.Wait(std::chrono::seconds(5)), 128 + c.second)
        << c.first << " then " << c.second;
    EXPECT_EQ(server.process.Stdout().find("shut down\n"), std::string::npos)
        << server.process.Stdout();
  }
}

TEST(Shutdown, AnswerStalledPastTheShutdownTimeoutIsCutOff) {
  ServerConfig config = ServerConfig::Defaults();
  config.integers["ShutdownTimeout"] = 1;
  TestServer server(config);
  server.dir.Write("public/big.bin", FileContent());
  Download stalled(server.port, "/big.bin");
  ASSERT_TRUE(stalled.Read(kHeadBytes));

  auto began = std::chrono::steady_clock::now();
  ::kill(server.process.Pid(), SIGTERM);
  EXPECT_EQ(server.process.Wait(std::chrono::seconds(10)), 0);
  auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(server.process.Stderr().find("http: shutdown timeout: cutting off 1 connection\n"),
            std::string::npos)
      << server.process.Stderr();
  EXPECT_FALSE(stalled.Read(kFileSize));
}

TEST(Shutdown, HangUpIsIgnored) {
  TestServer server;
  HttpClient client(server.port);
  ::kill(server.process.Pid(), SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(client.Request("GET", "/test").status, 200);
  EXPECT_EQ(testing_support::Get(server.port, "/test").status, 200);
  ::kill(server.process.Pid(), SIGTERM);
  EXPECT_EQ(server.process.Wait(std::chrono::seconds(10)), 0);
}

}  // namespace

namespace {

// A serving thread stuck in a handler that never yields: the stop still comes through, and the
// process ends shortly after the shutdown timeout, or at once on a second signal.
TEST(Shutdown, StuckServingThreadDoesNotHoldTheStop) {
  struct {
    int second;  // 0: none
    int want_status;
  } cases[] = {
      {0, 1},
      {SIGTERM, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    ServerConfig config = ServerConfig::Defaults();
    config.integers["ShutdownTimeout"] = 1;
    config.go_max_procs = 1;  // the stuck thread is the one that would carry out the stop
    TestServer server(config);
    HttpClient stuck(server.port);
    stuck.Send("GET /_test/shutdown/stuck HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(server.process.WaitForOutput("Started GET /_test/shutdown/stuck"));

    ::kill(server.process.Pid(), SIGTERM);
    if (c.second != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::kill(server.process.Pid(), c.second);
    }
    EXPECT_EQ(server.process.Wait(std::chrono::seconds(10)), c.want_status) << c.second;
    if (c.second == 0) {
      EXPECT_NE(server.process.Stderr().find(
                    "http: shutdown timeout: the server did not stop within 3s; exiting\n"),
                std::string::npos)
          << server.process.Stderr();
    }
  }
}

}  // namespace
