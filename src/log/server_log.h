#pragma once

#include <string_view>

#include "base/buffer_append.h"
#include "log/log_writer.h"

namespace logging {

// The tag in front of every ServerLog message.
inline constexpr std::string_view kServerLogTag = "[trellis] ";

// ServerLog is the server's own log on standard output: every message starts with the fixed
// tag, carries no time stamp, and only its first line is tagged.
class ServerLog final : public LogWriter {
 public:
  explicit ServerLog(int fd = 1, std::chrono::milliseconds write_bound = kLogWriteBound)
      : LogWriter(fd, write_bound) {}

 protected:
  void AppendPrefix(fmt::memory_buffer& buffer) const override {
    base::AppendTo(buffer, kServerLogTag);
  }
};

}  // namespace logging
