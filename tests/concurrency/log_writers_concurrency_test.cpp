// Concurrent log writers: many threads write through one server log and one standard log at
// once, with every way of writing a message, to each kind of output; each message arrives
// whole, on lines of its own, and each thread's in the order it wrote them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <latch>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/server_log.h"
#include "log/standard_log.h"
#include "support/run_dir.h"

namespace {

constexpr int kThreads = 8;
constexpr int kMessages = 300;

// Output is where both logs write: a regular file (shared offset or O_APPEND), where writers
// take no lock, or a pipe drained by a reader thread, where they do. Text() is everything
// written, once the writers are done.
class Output {
 public:
  enum class Kind { kFile, kAppendFile, kPipe };

  explicit Output(Kind kind) : kind_(kind) {
    if (kind == Kind::kPipe) {
      int ends[2];
      if (::pipe(ends) != 0) return;
      fd_ = ends[1];
      read_fd_ = ends[0];
      reader_ = std::thread([this] {
        char block[4096];
        for (ssize_t n; (n = ::read(read_fd_, block, sizeof block)) > 0;) {
          text_.append(block, static_cast<std::size_t>(n));
        }
      });
      return;
    }
    path_ = (std::filesystem::temp_directory_path() / "trellis-log-XXXXXX").string();
    fd_ = ::mkstemp(path_.data());
    if (kind == Kind::kAppendFile) {
      ::close(fd_);
      fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
  }
  ~Output() {
    if (fd_ >= 0) ::close(fd_);
    if (reader_.joinable()) reader_.join();
    if (read_fd_ >= 0) ::close(read_fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int Fd() const { return fd_; }

  std::string Text() {
    if (kind_ != Kind::kPipe) return testing_support::ReadFile(path_);
    ::close(fd_);  // the reader sees the end
    fd_ = -1;
    reader_.join();
    return text_;
  }

 private:
  Kind kind_;
  int fd_ = -1;
  int read_fd_ = -1;
  std::string path_;
  std::thread reader_;
  std::string text_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each message arrives whole, a two-line one with its lines together, and each thread's
// messages arrive in the order it wrote them.
void ExpectWholeMessagesInOrder(const char* name, const std::string& text,
                                const std::string& prefix, const std::string& padding) {
  std::vector<std::string> lines = Lines(text);
  const std::regex one_line(prefix + "(printf|println) (\\d+):(\\d+) \\.{200}");
  const std::regex first_of_two(prefix + "two lines ((\\d+):(\\d+))");
  std::vector<int> next(kThreads, 0);
  std::size_t messages = 0;
  for (std::size_t i = 0; i < lines.size(); ++i, ++messages) {
    std::smatch match;
    int thread = 0, message = 0;
    if (std::regex_match(lines[i], match, one_line)) {
      thread = std::stoi(match[2].str());
      message = std::stoi(match[3].str());
    } else {
      ASSERT_TRUE(std::regex_match(lines[i], match, first_of_two))
          << name << " line " << i << " = " << lines[i];
      ASSERT_LT(i + 1, lines.size()) << name << ": a message lost its second line";
      EXPECT_EQ(lines[i + 1], "second " + match[1].str() + " " + padding)
          << name << " line " << i + 1;
      thread = std::stoi(match[2].str());
      message = std::stoi(match[3].str());
      ++i;
    }
    ASSERT_TRUE(thread >= 0 && thread < kThreads) << name << " line " << i;
    EXPECT_EQ(message, next[static_cast<std::size_t>(thread)])
        << name << ": thread " << thread << "'s messages out of order at line " << i;
    next[static_cast<std::size_t>(thread)] = message + 1;
  }
  EXPECT_EQ(messages, std::size_t{kThreads * kMessages}) << name;
}

TEST(LogWriterConcurrency, MessagesNeverInterleave) {
  struct {
    const char* name;
    Output::Kind kind;
  } outputs[] = {
      {"regular file", Output::Kind::kFile},
      {"regular file opened to append", Output::Kind::kAppendFile},
      {"pipe", Output::Kind::kPipe},
  };
  for (const auto& output : outputs) {
    Output server_output(output.kind);
    Output standard_output(output.kind);
    ASSERT_GE(server_output.Fd(), 0) << output.name;
    ASSERT_GE(standard_output.Fd(), 0) << output.name;
    // Long messages make a torn write likely if writes were not whole.
    const std::string padding(200, '.');
    {
      // The logs go before the outputs are read: a log holds a pipe of its own open.
      logging::ServerLog server_log(server_output.Fd());
      logging::StandardLog standard_log(standard_output.Fd());
      std::latch start(kThreads);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          start.arrive_and_wait();
          for (int i = 0; i < kMessages; ++i) {
            std::string id = std::to_string(t) + ":" + std::to_string(i);
            switch (i % 3) {
              case 0:
                server_log.Printf("printf {} {}", id, padding);
                standard_log.Printf("printf {} {}", id, padding);
                break;
              case 1:
                server_log.Println("println", id, padding);
                standard_log.Println("println", id, padding);
                break;
              default:
                server_log.Print("two lines " + id + "\nsecond " + id + " " + padding + "\n");
                standard_log.Print("two lines " + id + "\nsecond " + id + " " + padding + "\n");
            }
          }
        });
      }
      for (std::thread& thread : threads) thread.join();
    }
    std::string context = std::string(output.name) + ", ";
    ExpectWholeMessagesInOrder((context + "server log").c_str(), server_output.Text(),
                               "\\[trellis\\] ", padding);
    ExpectWholeMessagesInOrder((context + "standard log").c_str(), standard_output.Text(),
                               "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ", padding);
  }
}

// The first messages of a fresh log race the look at what its output is: a message left to the
// lock's holder then must not be passed by its own thread's next one, which a regular file takes
// without the lock. Many fresh logs, so that the start is hit often.
TEST(LogWriterConcurrency, FirstMessagesOfAFreshLogKeepEachThreadsOrder) {
  constexpr int kRounds = 100;
  constexpr int kFirst = 4;
  for (int round = 0; round < kRounds; ++round) {
    Output output(Output::Kind::kFile);
    ASSERT_GE(output.Fd(), 0);
    {
      logging::ServerLog log(output.Fd());
      std::latch start(kThreads);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          start.arrive_and_wait();
          for (int i = 0; i < kFirst; ++i) log.Printf("{} {}", t, i);
        });
      }
      for (std::thread& thread : threads) thread.join();
    }
    std::vector<int> next(kThreads, 0);
    const std::regex line("\\[trellis\\] (\\d+) (\\d+)");
    for (const std::string& text : Lines(output.Text())) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(text, match, line)) << text;
      const auto thread = std::stoul(match[1].str());
      ASSERT_LT(thread, next.size());
      ASSERT_EQ(std::stoi(match[2].str()), next[thread]++) << "round " << round << ": " << text;
    }
    for (int count : next) ASSERT_EQ(count, kFirst) << "round " << round;
  }
}

}  // namespace
