// Concurrent log writers: many threads write through one server log and one standard log at
// once, with every way of writing a message; each message arrives whole, on lines of its own.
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

// TempFile is an open, already unlinked-on-exit file whose content can be read back.
struct TempFile {
  TempFile() {
    path = (std::filesystem::temp_directory_path() / "trellis-log-XXXXXX").string();
    fd = ::mkstemp(path.data());
  }
  ~TempFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }
  std::string path;
  int fd = -1;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LogWriterConcurrency, MessagesNeverInterleave) {
  TempFile server_file;
  TempFile standard_file;
  logging::ServerLog server_log(server_file.fd);
  logging::StandardLog standard_log(standard_file.fd);
  // Long messages make a torn write likely if writes were not whole.
  const std::string padding(200, '.');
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

  struct {
    const char* name;
    std::string path;
    std::string prefix;  // a regular expression for what stands before each message
  } logs[] = {
      {"server log", server_file.path, "\\[trellis\\] "},
      {"standard log", standard_file.path, "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d "},
  };
  for (const auto& log : logs) {
    std::vector<std::string> lines = Lines(testing_support::ReadFile(log.path));
    const std::regex one_line(log.prefix + "(?:printf|println) (\\d+):(\\d+) \\.{200}");
    const std::regex first_of_two(log.prefix + "two lines ((\\d+):(\\d+))");
    std::size_t messages = 0;
    // A writer that finds the lock taken leaves its message to the holder: each thread's
    // messages must still arrive in the order it wrote them.
    std::vector<int> next(kThreads, 0);
    for (std::size_t i = 0; i < lines.size(); ++i, ++messages) {
      std::smatch match;
      if (std::regex_match(lines[i], match, one_line)) {
        EXPECT_EQ(std::stoi(match[2].str()), next[std::stoul(match[1].str())]++)
            << log.name << " line " << i;
        continue;
      }
      ASSERT_TRUE(std::regex_match(lines[i], match, first_of_two))
          << log.name << " line " << i << " = " << lines[i];
      EXPECT_EQ(std::stoi(match[3].str()), next[std::stoul(match[2].str())]++)
          << log.name << " line " << i;
      ASSERT_LT(i + 1, lines.size()) << log.name << ": a message lost its second line";
      EXPECT_EQ(lines[i + 1], "second " + match[1].str() + " " + padding)
          << log.name << " line " << i + 1;
      ++i;
    }
    EXPECT_EQ(messages, std::size_t{kThreads * kMessages}) << log.name;
  }
}

}  // namespace
