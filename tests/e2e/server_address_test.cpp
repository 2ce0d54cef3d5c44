// ServerAddress through the real server: with an address it listens there alone, without one on
// every address of the machine, and an address it cannot use ends start-up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/server_process.h"

namespace {

using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

// AnswersTest reports whether GET /test sent to the IP address and port is answered with the
// test page. Linux routes all of 127.0.0.0/8 to the loopback, so 127.0.0.2 is another address
// of this machine that a socket bound to 127.0.0.1 alone does not take.
bool AnswersTest(const std::string& ip, int port) {
  // Large enough for either family. v4 and v6 below are two views of this one storage, and only
  // the view whose parse succeeds is filled in.
  sockaddr_storage peer{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&peer);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&peer);
  // inet_pton takes numeric addresses only and looks up no names, so "localhost" would end in the
  // failure branch instead of testing some resolved address.
  if (::inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof(sockaddr_in);
  } else if (::inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof(sockaddr_in6);
  } else {
    ADD_FAILURE() << "not an address: " << ip;
    return false;
  }
  // ss_family was set through whichever view parsed the address, so the socket's family matches
  // the peer's.
  const int fd = ::socket(peer.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), length) == 0) {
    // HTTP/1.0 without keep-alive asks the server to close after answering. The read loop below
    // depends on that close, since it looks at no Content-Length and sets no timeout.
    const std::string request = "GET /test HTTP/1.0\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error here; without it SIGPIPE
    // would end the whole test program. A short send counts as no answer.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      // recv returns 0 at the close and -1 on an error. Both end the loop, and the check of the
      // text decides whether the answer was whole.
      for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<size_t>(got));
      }
    }
  }
  ::close(fd);
  // The blank line before the body pins the body exactly: extra text before or after it fails, and
  // so does an answer cut short. After a failed connect the answer is empty, which gives false.
  return answer.starts_with("HTTP/1.1 200 ") && answer.ends_with("\r\n\r\nThis is a response");
}

// EventuallyAnswersTest gives the server the moment between its listening line and its bind.
bool EventuallyAnswersTest(const std::string& ip, int port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!AnswersTest(ip, port)) {
    // The deadline is checked only after a failed try, so at least one try is made. With 20 ms
    // pauses, ten seconds allow at most about 500.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Creating an IPv6 socket can succeed on a machine where ::1 is not configured, so the address is
// bound as well. The port stays 0, which lets the kernel pick a free one.
bool HasIpv6Loopback() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 local{};
  local.sin6_family = AF_INET6;
  local.sin6_addr = in6addr_loopback;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  ::close(fd);
  return bound;
}

TEST(ServerAddress, ListensOnTheGivenAddressAlone) {
  struct {
    std::string server_address;  // empty: the key is left out
    std::string want_listening;  // the listening line's address, before the port
    std::vector<std::string> want_answering;
    std::vector<std::string> want_refusing;
  } cases[] = {
      {"", ":", {"127.0.0.1", "127.0.0.2", "::1"}, {}},
      {"127.0.0.1", "127.0.0.1:", {"127.0.0.1"}, {"127.0.0.2", "::1"}},
      {"::1", "[::1]:", {"::1"}, {"127.0.0.1"}},
  };
  // Two of the cases need ::1 to answer, and in the other its refusal would prove nothing without
  // a loopback. The whole test is skipped, the IPv4 checks included.
  if (!HasIpv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback";
  for (const auto& c : cases) {
    RunDir dir;
    ServerConfig config = ServerConfig::Defaults();
    if (!c.server_address.empty()) config.values["ServerAddress"] = c.server_address;
    dir.Write("conf/config.ini", config.ToToml());
    const std::string port = config.values.at("ServerPort");
    ServerProcess::Options options;
    options.binary = TRELLIS_BINARY;
    ServerProcess process(dir, options);

    // With port 8080 the third case wants "[trellis] listening on [::1]:8080 (". The brackets keep
    // the address's colons apart from the port's.
    const std::string want_line = "[trellis] listening on " + c.want_listening + port + " (";
    // rfind from position 0 can match only at the start, so this must be the first thing the
    // server prints.
    EXPECT_EQ(process.Stdout().rfind(want_line, 0), 0)
        << "ServerAddress \"" << c.server_address << "\": " << process.Stdout();
    // These come before the refusals: once an address has answered, the bind is done. A refusal
    // seen before the bind would hold for any configuration.
    for (const std::string& ip : c.want_answering) {
      EXPECT_TRUE(EventuallyAnswersTest(ip, std::stoi(port)))
          << "ServerAddress \"" << c.server_address << "\": " << ip << " does not answer\n"
          << process.Stderr();
    }
    // One try without waiting is enough here, as the server is known to be listening by now.
    for (const std::string& ip : c.want_refusing) {
      EXPECT_FALSE(AnswersTest(ip, std::stoi(port)))
          << "ServerAddress \"" << c.server_address << "\": " << ip << " answers; want refused";
    }
  }
}

TEST(ServerAddress, TheVariableSetsItToo) {
  RunDir dir;
  ServerConfig config = ServerConfig::Defaults();
  dir.Write("conf/config.ini", config.ToToml());
  const int port = std::stoi(config.values.at("ServerPort"));
  ServerProcess::Options options;
  options.binary = TRELLIS_BINARY;
  // The configuration file is written from the defaults, so the address comes from this variable
  // alone.
  options.environment["TRELLIS_SERVERADDRESS"] = "127.0.0.1";
  ServerProcess process(dir, options);

  EXPECT_TRUE(EventuallyAnswersTest("127.0.0.1", port)) << process.Stderr();
  EXPECT_FALSE(AnswersTest("127.0.0.2", port)) << "127.0.0.2 answers; want refused";
}

TEST(ServerAddress, AnAddressItCannotUseEndsWithStatusTwo) {
  struct {
    std::string server_address;
    std::string want_panic;
  } cases[] = {
      {"localhost",
       "panic: ServerAddress = \"localhost\": not an IPv4 or IPv6 address (such as 127.0.0.1 or "
       "::1); leave the key out to listen on every address\n"},
      {"127.0.0.1:8080",
       "panic: ServerAddress = \"127.0.0.1:8080\": not an IPv4 or IPv6 address (such as "
       "127.0.0.1 or ::1); leave the key out to listen on every address\n"},
  };
  for (const auto& c : cases) {
    RunDir dir;
    ServerConfig config = ServerConfig::Defaults();
    config.values["ServerAddress"] = c.server_address;
    dir.Write("conf/config.ini", config.ToToml());
    ServerProcess::Options options;
    options.binary = TRELLIS_BINARY;
    // The server is expected to exit before it listens, so there is no listening line to wait for.
    options.wait_for_listening = false;
    ServerProcess process(dir, options);

    // Waiting for the exit comes before the output is examined, so that the panic text has been
    // written by then.
    EXPECT_EQ(process.Wait(), 2) << "ServerAddress \"" << c.server_address << "\"";
    EXPECT_NE(process.Stderr().find(c.want_panic), std::string::npos)
        << "ServerAddress \"" << c.server_address << "\": " << process.Stderr();
    // Not even the listening line may appear: the address has to be rejected before the server
    // announces itself.
    EXPECT_EQ(process.Stdout(), "") << "ServerAddress \"" << c.server_address << "\"";
  }
}

}  // namespace
