#pragma once

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/futex_lock.h"
#include "log/log_output.h"

namespace logging {

// LockWait lets other work of the thread run while a writer finds a log's lock taken, and
// returns false when the caller cannot step aside (the writer then blocks on the lock).
using LockWait = bool (*)();

// SetLockWait installs the hook for every log; the server installs one that lets the thread's
// other connections go on instead of putting the whole thread to sleep. Because of it, nothing
// writes a log message while it holds a lock of its own or runs a static initialisation that
// another connection could need.
void SetLockWait(LockWait wait);

// How long a writer waits at most for a log reader (a pipe, a socket, a terminal) who does not
// take a message: then the message is lost and the request goes on.
inline constexpr std::chrono::milliseconds kLogWriteBound(50);

// LogWriter writes whole messages to one file descriptor: each message is assembled with its
// prefix and final line feed in one buffer and written with one write call, so concurrent
// messages never interleave within a message. To a regular file, where the kernel keeps each
// write whole and in order, writers take no lock at all. Elsewhere they write under the writer's
// lock; a writer that finds it taken leaves its message in a queue and goes on, and the holder
// writes what is queued, in order, in front of its own message and before it lets go, so nothing
// stays behind once the writers are done and the messages of one thread keep their order. Only
// when the queue is full does a writer wait for the lock. A failed write is ignored. A message
// that the reader does not take within the bound is lost whole; the lost lines are counted, and
// the first message that goes after them is preceded by a line that says how many were lost.
class LogWriter {
 public:
  // The most the queue of waiting messages holds; a message that does not fit waits for the lock.
  static constexpr std::size_t kQueueLimit = 16 << 10;

  explicit LogWriter(int fd, std::chrono::milliseconds write_bound = kLogWriteBound)
      : fd_(fd), output_(fd, write_bound), mutex_(kSpinFor), queue_mutex_(kSpinFor) {}
  virtual ~LogWriter() = default;
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Print writes the message; a line feed is appended unless it already ends with one.
  void Print(std::string_view message);

  // Printf formats the message with {fmt} and writes it like Print.
  template <typename... Args>
  void Printf(fmt::format_string<Args...> format, Args&&... args) {
    fmt::memory_buffer buffer;
    AppendPrefix(buffer);
    fmt::format_to(std::back_inserter(buffer), format, std::forward<Args>(args)...);
    Finish(buffer);
  }

  // Println writes the texts joined by single blanks, followed by a line feed.
  template <typename... Texts>
  void Println(const Texts&... texts) {
    const std::string_view pieces[] = {std::string_view(texts)...};
    PrintJoined(pieces);
  }

  int Fd() const { return fd_; }

 protected:
  // AppendPrefix adds what stands in front of every message (a tag or a time stamp).
  virtual void AppendPrefix(fmt::memory_buffer& buffer) const = 0;

 private:
  // A writer holds the lock for one write call, a few microseconds, so a writer that finds it
  // taken first spins this long: a turn of stepping aside can leave its request behind every
  // other ready connection of the thread, which under load made the slowest answers several
  // times slower.
  static constexpr std::chrono::microseconds kSpinFor{10};

  void PrintJoined(std::span<const std::string_view> pieces);
  void Lock();
  void Finish(fmt::memory_buffer& buffer);
  void Write(const fmt::memory_buffer& buffer);
  bool Queue(std::string_view message);
  void WriteAndUnlock(std::string_view own);
  void WriteLocked(std::string_view messages);
  bool WriteLostLines();

  int fd_;
  LogOutput output_;
  std::size_t lost_lines_ = 0;
  base::FutexLock mutex_;
  // What the holder writes next: the queue taken over, then its own message. Under mutex_.
  std::string batch_;
  // Messages of writers that found mutex_ taken, under queue_mutex_; has_queued_ tells the holder
  // without taking that lock.
  base::FutexLock queue_mutex_;
  std::string queued_;
  std::atomic<bool> has_queued_{false};
};

}  // namespace logging
