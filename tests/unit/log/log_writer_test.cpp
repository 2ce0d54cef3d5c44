#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
  explicit Pipe(int capacity = 1 << 20) {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    ::fcntl(fds_[1], F_SETPIPE_SZ, capacity);
  }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int WriteEnd() const { return fds_[1]; }
  // Fill writes the filler until the pipe is full, so that the next write blocks until Drain.
  void Fill(char filler) {
    ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    std::string block(4096, filler);
    while (::write(fds_[1], block.data(), block.size()) > 0) {
    }
    ::fcntl(fds_[1], F_SETFL, 0);
  }
  std::string Drain() {
    std::string out;
    char block[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], block, sizeof block)) > 0) out.append(block, static_cast<std::size_t>(n));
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
  EXPECT_TRUE(
      std::regex_match(line, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} message\n)")))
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
  auto pairs =
      std::distance(std::sregex_iterator(out.begin(), out.end(), pair), std::sregex_iterator());
  EXPECT_EQ(pairs, 8 * 200);
}

// FullPipe is a small pipe filled with "x", so that a log writing to it holds its lock until the
// pipe is drained; Drained leaves the filler out.
struct FullPipe : Pipe {
  FullPipe() : Pipe(4096) { Fill('x'); }
  std::string Drained() {
    std::string out = Drain();
    out.erase(0, out.find_first_not_of('x'));
    return out;
  }
};

// The lock-wait hook is a plain function; these tests give it its state here.
std::atomic<int> step_asides{0};
FullPipe* blocked_pipe = nullptr;
std::string drained;

TEST(LogWriter, StepsAsideWhileAnotherWriterHoldsTheLock) {
  FullPipe pipe;
  ServerLog log(pipe.WriteEnd());
  // The holder takes the lock and stays in its write until the pipe is drained.
  std::thread holder([&] { log.Print("held"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  step_asides = 0;
  blocked_pipe = &pipe;
  drained.clear();
  SetLockWait([] {
    if (++step_asides == 3) drained += blocked_pipe->Drained();  // lets the holder finish
    return true;
  });
  log.Print("waiter");
  SetLockWait(nullptr);
  holder.join();
  drained += pipe.Drained();
  EXPECT_GE(step_asides.load(), 3);
  EXPECT_EQ(drained, "[trellis] held\n[trellis] waiter\n");
}

TEST(LogWriter, BlocksWhenTheWriterCannotStepAside) {
  FullPipe pipe;
  ServerLog log(pipe.WriteEnd());
  std::thread holder([&] { log.Print("held"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  step_asides = 0;
  SetLockWait([] {
    ++step_asides;
    return false;
  });
  std::string out;
  std::thread drainer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out = pipe.Drained();
  });
  log.Print("waiter");
  SetLockWait(nullptr);
  holder.join();
  drainer.join();
  out += pipe.Drained();
  EXPECT_EQ(step_asides.load(), 1);
  EXPECT_EQ(out, "[trellis] held\n[trellis] waiter\n");
}

}  // namespace
}  // namespace logging
