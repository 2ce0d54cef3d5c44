#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace logging {

// LogOutput writes whole messages to one descriptor. A regular file or a device such as
// /dev/null gets plain blocking writes. A pipe, a socket or a terminal has a reader who may stop
// reading: there a message goes whole or not at all, and a writer waits for room at most the
// bound; once a message has not gone, the next ones do not wait at all until one goes again.
// Not synchronised: its writer serialises the calls, but for WriteToFile.
class LogOutput {
 public:
  // How a write ended.
  enum class Outcome {
    kWritten,
    kReaderBehind,  // the reader did not take the message within the bound: nothing was written
    kFailed,        // any other failure (a closed descriptor, a reader gone)
  };

  LogOutput(int fd, std::chrono::milliseconds bound) : fd_(fd), bound_(bound) {}
  ~LogOutput();
  LogOutput(const LogOutput&) = delete;
  LogOutput& operator=(const LogOutput&) = delete;

  // What the first message found the descriptor to be; kUnknown until then.
  enum class Found : unsigned char { kUnknown, kRegularFile, kOther };
  // Classified tells what the output was found to be. A regular file keeps writes whole: the
  // kernel serialises the writes to an open file, so each one lands whole, after the one before,
  // and writers need no lock of their own around WriteToFile. A file opened for appending is
  // written without the file position, whose lock the kernel would otherwise take around every
  // write of threads sharing the descriptor: each write still lands whole at the end. A write to a
  // full disk can end short; its rest fails then too.
  Found Classified() const { return found_.load(std::memory_order_acquire); }
  Outcome WriteToFile(std::string_view message) const { return WriteAll(message); }

  Outcome Write(std::string_view message) {
    if (kind_ == Kind::kUnknown) Classify();
    if (kind_ == Kind::kFile) return WriteAll(message);
    return WriteBounded(message);
  }

 private:
  enum class Kind { kUnknown, kFile, kPipe, kSocket, kTerminal };
  using Clock = std::chrono::steady_clock;

  // Classify looks once, at the first message, at what the descriptor is: by then the process
  // has opened /dev/null on a closed standard descriptor.
  void Classify();
  Outcome WriteAll(std::string_view message) const;
  Outcome WriteBounded(std::string_view message);
  ssize_t WriteSome(const char* data, std::size_t size) const;
  // WaitWritable waits until the output is writable or the deadline passes; past it, it only
  // looks.
  bool WaitWritable(Clock::time_point deadline) const;
  bool WaitForPipeRoom(std::size_t size, Clock::time_point deadline) const;

  int fd_;
  std::chrono::milliseconds bound_;
  Kind kind_ = Kind::kUnknown;
  int write_fd_ = -1;           // fd_, or a non-blocking description of its own on the same file
  bool non_blocking_ = false;   // write_fd_ is non-blocking, so a write never waits
  bool reader_behind_ = false;  // the last message did not go: do not wait for this one
  bool appends_ = false;        // a regular file opened for appending
  std::atomic<Found> found_{Found::kUnknown};  // set once by Classify
};

}  // namespace logging
