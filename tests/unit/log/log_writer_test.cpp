#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log/server_log.h"
#include "log/standard_log.h"

namespace logging {
namespace {

// Pipe captures what a log writes.
class Pipe {
 public:
  Pipe() {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    ::fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
  }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int WriteEnd() const { return fds_[1]; }
  std::string Drain() {
    std::string out;
    char block[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], block, sizeof block)) > 0) out.append(block, n);
    return out;
  }

 private:
  int fds_[2];
};

TEST(ServerLog, TagAndLineEnd) {
  struct {
    std::string message;
    std::string want;
  } cases[] = {
      {"plain", "[trellis] plain\n"},
      {"ends with line feed\n", "[trellis] ends with line feed\n"},
      {"two\nlines", "[trellis] two\nlines\n"},
      {"listing\n\tframe\n", "[trellis] listing\n\tframe\n"},
      {"", "[trellis] \n"},
  };
  for (const auto& c : cases) {
    Pipe pipe;
    ServerLog log(pipe.WriteEnd());
    log.Print(c.message);
    EXPECT_EQ(pipe.Drain(), c.want) << "Print(" << c.message << ")";
  }
}

TEST(ServerLog, FormattedAndPlainMessages) {
  Pipe pipe;
  ServerLog log(pipe.WriteEnd());
  log.Printf("Completed {} {} in {}\n", 0, "", "1ms");
  log.Println("[Static] Serving", "/x.css");
  EXPECT_EQ(pipe.Drain(), "[trellis] Completed 0  in 1ms\n[trellis] [Static] Serving /x.css\n");
}

TEST(StandardLog, DatePrefix) {
  Pipe pipe;
  StandardLog log(pipe.WriteEnd());
  log.Print("message");
  std::string line = pipe.Drain();
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} message\n)")))
      << line;
}

TEST(LogWriter, ConcurrentMessagesStayWhole) {
  Pipe pipe;
  ServerLog log(pipe.WriteEnd());
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < 200; ++i) log.Printf("writer {} line one\nwriter {} line two", t, t);
    });
  }
  for (auto& writer : writers) writer.join();
  std::string out = pipe.Drain();
  std::regex pair(R"(\[trellis\] writer (\d) line one\nwriter \1 line two\n)");
  size_t pairs = std::distance(std::sregex_iterator(out.begin(), out.end(), pair),
                               std::sregex_iterator());
  EXPECT_EQ(pairs, 8u * 200u);
}

}  // namespace
}  // namespace logging
