#pragma once

#include <fmt/format.h>

#include <mutex>
#include <string_view>

#include "log/adaptive_mutex.h"

namespace logging {

// LogWriter writes whole messages to one file descriptor: each message is assembled with its
// prefix and final line feed in one buffer and written with one write call under the writer's
// lock, so concurrent messages never interleave within a message. Nothing is buffered between
// messages; a failed write is ignored.
class LogWriter {
 public:
  explicit LogWriter(int fd) : fd_(fd) {}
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
    fmt::memory_buffer buffer;
    AppendPrefix(buffer);
    bool first = true;
    ((buffer.append(std::string_view(first ? "" : " ")), first = false,
      buffer.append(std::string_view(texts))),
     ...);
    buffer.push_back('\n');
    Write(buffer);
  }

  int Fd() const { return fd_; }

 protected:
  // AppendPrefix adds what stands in front of every message (a tag or a time stamp).
  virtual void AppendPrefix(fmt::memory_buffer& buffer) const = 0;

 private:
  void Finish(fmt::memory_buffer& buffer);
  void Write(const fmt::memory_buffer& buffer);

  int fd_;
  AdaptiveMutex mutex_;
};

}  // namespace logging
