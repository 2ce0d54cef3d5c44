#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log/server_log.h"
#include "log/standard_log.h"
#include "support/run_dir.h"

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
  // Drain reads what the pipe holds, at most `limit` bytes.
  std::string Drain(std::size_t limit = SIZE_MAX) {
    std::string out;
    char block[4096];
    ssize_t n;
    while (out.size() < limit &&
           (n = ::read(fds_[0], block, std::min(sizeof block, limit - out.size()))) > 0) {
      out.append(block, static_cast<std::size_t>(n));
    }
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

// A log on a regular file shares it with whoever else holds the description or the file: the
// shell that started the server, a supervisor that writes its own lines. Nothing written before
// or beside the log's messages may be overwritten, and a shared position goes on after them.
TEST(LogWriter, RegularFileKeepsWhatOthersWrite) {
  struct {
    const char* name;
    int flags;
  } opens[] = {{"opened to append", O_APPEND}, {"opened to write", 0}};
  for (const auto& open : opens) {
    std::string path = (std::filesystem::temp_directory_path() / "trellis-log-XXXXXX").string();
    ::close(::mkstemp(path.data()));
    int fd = ::open(path.c_str(), O_WRONLY | open.flags);
    int other = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(::write(fd, "before\n", 7), 7) << open.name;
    {
      ServerLog log(fd);
      log.Print("first");
      if (open.flags & O_APPEND) {
        ASSERT_EQ(::write(other, "beside\n", 7), 7);
      }
      log.Print("second");
    }
    ASSERT_EQ(::write(fd, "after\n", 6), 6) << open.name;  // the shell's, once the server is gone
    ::close(fd);
    ::close(other);
    std::string expected = (open.flags & O_APPEND)
                               ? "before\n[trellis] first\nbeside\n[trellis] second\nafter\n"
                               : "before\n[trellis] first\n[trellis] second\nafter\n";
    EXPECT_EQ(testing_support::ReadFile(path), expected) << open.name;
    ::unlink(path.c_str());
  }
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

// FullPipe is a pipe filled with "x", so that a log writing to it holds its lock until the pipe
// is drained; Drained leaves the filler out.
struct FullPipe : Pipe {
  explicit FullPipe(int capacity = 4096) : Pipe(capacity) { Fill('x'); }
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

// Long enough that a holder stays in its write until the test drains the pipe.
constexpr std::chrono::seconds kHoldingBound(60);

// HeldLog is a server log whose lock a writer holds, stuck in its write of "held" until the
// pipe is drained; with `fill_queue`, writers who found the lock taken have filled the queue.
struct HeldLog {
  explicit HeldLog(bool fill_queue) : pipe(1 << 16), log(pipe.WriteEnd(), kHoldingBound) {
    holder = std::thread([this] { log.Print("held"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!fill_queue) return;
    // Four messages of a quarter of the queue each, with the tag and the line feed.
    const std::string text(LogWriter::kQueueLimit / 4 - std::string_view("[trellis] \n").size(),
                           'q');
    for (int i = 0; i < 4; ++i) {
      log.Print(text);
      queued += "[trellis] " + text + "\n";
    }
  }
  ~HeldLog() {
    if (holder.joinable()) holder.join();
  }

  FullPipe pipe;
  ServerLog log;
  std::thread holder;
  std::string queued;  // what the queue holds, as it is written
};

TEST(LogWriter, QueuesWhileAnotherWriterHoldsTheLock) {
  HeldLog held(false);
  step_asides = 0;
  SetLockWait([] {
    ++step_asides;
    return true;
  });
  // Comes back at once: the holder writes the message after its own.
  held.log.Print("waiter");
  held.log.Print("waiter again");
  SetLockWait(nullptr);
  EXPECT_EQ(step_asides.load(), 0);
  std::string out = held.pipe.Drained();
  held.holder.join();
  out += held.pipe.Drained();
  EXPECT_EQ(out, "[trellis] held\n[trellis] waiter\n[trellis] waiter again\n");
}

TEST(LogWriter, StepsAsideWhenTheQueueIsFull) {
  HeldLog held(true);
  step_asides = 0;
  blocked_pipe = &held.pipe;
  drained.clear();
  SetLockWait([] {
    if (++step_asides == 3) drained += blocked_pipe->Drained();  // lets the holder finish
    return true;
  });
  held.log.Print("waiter");
  SetLockWait(nullptr);
  held.holder.join();
  drained += held.pipe.Drained();
  EXPECT_GE(step_asides.load(), 3);
  EXPECT_EQ(drained, "[trellis] held\n" + held.queued + "[trellis] waiter\n");
}

TEST(LogWriter, BlocksWhenTheQueueIsFullAndTheWriterCannotStepAside) {
  HeldLog held(true);
  step_asides = 0;
  SetLockWait([] {
    ++step_asides;
    return false;
  });
  std::string out;
  std::thread drainer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out = held.pipe.Drained();
  });
  held.log.Print("waiter");
  SetLockWait(nullptr);
  held.holder.join();
  drainer.join();
  out += held.pipe.Drained();
  EXPECT_EQ(step_asides.load(), 1);
  EXPECT_EQ(out, "[trellis] held\n" + held.queued + "[trellis] waiter\n");
}

// Reader is the far end of a log's output that the test reads only when it says so, with room
// for `capacity` bytes.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual int WriteEnd() const = 0;
  // Fill fills the output with "x" until it takes no more.
  virtual void Fill() = 0;
  // Read reads at most `limit` bytes of what the output holds.
  virtual std::string Read(std::size_t limit) = 0;
  // Messages reads everything and leaves the filler out.
  std::string Messages() {
    std::string out = Read(SIZE_MAX);
    out.erase(0, out.find_first_not_of('x'));
    return out;
  }
};

class PipeReader : public Reader {
 public:
  PipeReader() : pipe_(64 << 10) {}
  int WriteEnd() const override { return pipe_.WriteEnd(); }
  void Fill() override { pipe_.Fill('x'); }
  std::string Read(std::size_t limit) override { return pipe_.Drain(limit); }

 private:
  Pipe pipe_;
};

// SocketReader is a local stream socket, as a supervisor's or a journal's log socket is.
class SocketReader : public Reader {
 public:
  SocketReader() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) throw std::runtime_error("socketpair");
  }
  ~SocketReader() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int WriteEnd() const override { return fds_[1]; }
  void Fill() override {
    std::string block(4096, 'x');
    while (::send(fds_[1], block.data(), block.size(), MSG_DONTWAIT) > 0) {
    }
    // The last block may have gone in part: fill up to the byte.
    while (::send(fds_[1], "x", 1, MSG_DONTWAIT) > 0) {
    }
  }
  std::string Read(std::size_t limit) override {
    std::string out;
    char block[4096];
    ssize_t n;
    while (out.size() < limit &&
           (n = ::recv(fds_[0], block, std::min(sizeof block, limit - out.size()), MSG_DONTWAIT)) >
               0) {
      out.append(block, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fds_[2];
};

std::unique_ptr<Reader> MakeReader(bool socket) {
  if (socket) return std::make_unique<SocketReader>();
  return std::make_unique<PipeReader>();
}

// LostLines is the line that tells of lines lost on the server log.
std::string LostLines(int count) {
  return fmt::format("[trellis] log: {} line{} lost while the log reader was not reading\n", count,
                     count == 1 ? "" : "s");
}

TEST(LogWriter, ReaderThatStopsLosesWholeMessagesAndHearsHowMany) {
  const std::string long_text(10000, 'L');  // longer than a pipe takes in one piece
  struct {
    const char* name;
    bool socket;
    std::string message;
    std::size_t room;  // bytes read out of the filled output before the messages
    std::string want_meanwhile;
    int want_lost;  // told before the next message that goes
  } cases[] = {
      {"pipe, short message", false, "short", 0, "", 3},
      {"pipe, two-line message", false, "one\ntwo", 0, "", 6},
      // The room takes the count, never a part of the message.
      {"pipe, long message with room for part of it", false, long_text, 8192,
       LostLines(1) + LostLines(1), 1},
      {"socket, short message", true, "short", 0, "", 3},
      {"socket, long message", true, long_text, 0, "", 3},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Reader> reader = MakeReader(c.socket);
    ServerLog log(reader->WriteEnd());
    reader->Fill();
    reader->Read(c.room);
    // Each call comes back although nobody reads.
    for (int i = 0; i < 3; ++i) log.Print(c.message);
    EXPECT_EQ(reader->Messages(), c.want_meanwhile) << c.name;
    log.Print("next");
    EXPECT_EQ(reader->Messages(), LostLines(c.want_lost) + "[trellis] next\n") << c.name;
    log.Print(c.message);
    EXPECT_EQ(reader->Messages(), "[trellis] " + c.message + "\n") << c.name;
  }
}

TEST(LogWriter, ConcurrentWritersOnAStoppedReaderGoOnAndAreCounted) {
  PipeReader reader;
  StandardLog log(reader.WriteEnd());
  reader.Fill();
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&log] {
      for (int i = 0; i < 200; ++i) log.Print("lost");
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(reader.Messages(), "");
  log.Print("first kept");
  log.Print("second kept");
  std::string out = reader.Messages();
  EXPECT_TRUE(std::regex_match(
      out, std::regex(R"(\S+ \S+ log: 1600 lines lost while the log reader was not reading\n)"
                      R"(\S+ \S+ first kept\n\S+ \S+ second kept\n)")))
      << out;
}

}  // namespace
}  // namespace logging
