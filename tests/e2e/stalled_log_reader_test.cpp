// A server whose standard output is a pipe that nobody reads (`trellis | reader` with a reader
// that stopped): it goes on answering, stops on a signal within the shutdown timeout, never
// writes half a line, and says how many lines were lost once the reader reads again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

constexpr int kShutdownTimeoutSeconds = 5;
constexpr int kRequests = 3000;
constexpr int kFileEvery = 100;  // one file from public/ after this many test pages

// LogPipe is a pipe whose write end becomes the server's standard output; the test holds the
// read end and reads only when it says so.
class LogPipe {
 public:
  LogPipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~LogPipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  LogPipe(const LogPipe&) = delete;
  LogPipe& operator=(const LogPipe&) = delete;

  int WriteEnd() const { return fds_[1]; }

  // Read reads what the pipe holds, waiting up to the timeout for more after each read.
  std::string Read(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    std::string out;
    char block[65536];
    for (;;) {
      ssize_t n = ::read(fds_[0], block, sizeof block);
      if (n > 0) {
        out.append(block, static_cast<std::size_t>(n));
        continue;
      }
      pollfd ready{fds_[0], POLLIN, 0};
      if (n == 0 || ::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return out;
    }
  }

 private:
  int fds_[2];
};

// WholeLines reports the first line of the log that is not a whole server-log line, or "".
std::string FirstBrokenLine(const std::string& log) {
  if (!log.empty() && log.back() != '\n') return "unterminated: " + log.substr(log.rfind('\n') + 1);
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("[trellis] ")) return line;
  }
  return "";
}

// CountLines counts the request and file lines in the log.
long CountRequestLines(const std::string& log) {
  static const std::regex request_line(
      R"((^|\n)\[trellis\] (Started GET|Completed 200 OK|\[Static\] Serving) )");
  return std::distance(std::sregex_iterator(log.begin(), log.end(), request_line),
                       std::sregex_iterator());
}

TEST(StalledLogReader, ServesAndStopsWhileNobodyReads) {
  struct {
    int signal;
    bool reader_comes_back;  // reads everything after the requests, then wants the lost count
  } cases[] = {
      {SIGTERM, false},
      {SIGINT, false},
      {SIGTERM, true},
  };
  for (const auto& c : cases) {
    ServerConfig config = ServerConfig::Defaults();
    config.integers["ShutdownTimeout"] = kShutdownTimeoutSeconds;
    config.go_max_procs = 2;
    const int port = std::stoi(config.values["ServerPort"]);
    RunDir dir;
    dir.Write("conf/config.ini", config.ToToml());
    dir.Write("public/page.txt", "a file");
    LogPipe log;
    ServerProcess::Options options;
    options.binary = TRELLIS_TEST_SERVER;
    options.port = port;
    options.stdout_fd = log.WriteEnd();
    ServerProcess server(dir, options);

    HttpClient client(port);
    int answered = 0;
    int files = 0;
    for (int i = 1; i <= kRequests; ++i) {
      auto page = client.Request("GET", "/test");
      if (page.status == 200 && page.body == "This is a response") ++answered;
      if (i % kFileEvery == 0) {
        auto file = client.Request("GET", "/page.txt");
        EXPECT_EQ(file.body, "a file") << "file " << i / kFileEvery;
        ++files;
      }
    }
    EXPECT_EQ(answered, kRequests) << c.signal;

    std::string read = log.Read();
    if (c.reader_comes_back) {
      // The pipe was full long before the last request: lines were lost. The next message
      // that goes (the last request's Completed line may still be on its way) is preceded by
      // their count.
      EXPECT_EQ(client.Request("GET", "/test").status, 200);
      read += log.Read(std::chrono::milliseconds(2000));
      std::smatch lost;
      ASSERT_TRUE(std::regex_search(
          read, lost,
          std::regex(R"(\n\[trellis\] log: (\d+) lines lost while the log reader was not )"
                     R"(reading\n\[trellis\] (Started|Completed) )")))
          << read.substr(read.size() > 2000 ? read.size() - 2000 : 0);
      const long lost_lines = std::stol(lost[1]);
      EXPECT_GT(lost_lines, 0);
      // Every request and file line was either read or counted lost.
      EXPECT_EQ(CountRequestLines(read) + lost_lines, 2L * (kRequests + 1) + 3L * files)
          << "lost " << lost_lines;
    }

    auto signalled = std::chrono::steady_clock::now();
    ::kill(server.Pid(), c.signal);
    EXPECT_EQ(server.Wait(std::chrono::seconds(kShutdownTimeoutSeconds)), 0) << c.signal;
    EXPECT_LE(std::chrono::steady_clock::now() - signalled,
              std::chrono::seconds(kShutdownTimeoutSeconds))
        << c.signal;
    read += log.Read();
    EXPECT_EQ(FirstBrokenLine(read), "") << c.signal;
  }
}

}  // namespace
