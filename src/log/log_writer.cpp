#include "log/log_writer.h"

#include <unistd.h>

#include <cerrno>

namespace logging {

void LogWriter::Print(std::string_view message) {
  fmt::memory_buffer buffer;
  AppendPrefix(buffer);
  buffer.append(message);
  Finish(buffer);
}

void LogWriter::Finish(fmt::memory_buffer& buffer) {
  if (buffer.size() == 0 || buffer.data()[buffer.size() - 1] != '\n') buffer.push_back('\n');
  Write(buffer);
}

void LogWriter::Write(const fmt::memory_buffer& buffer) {
  std::lock_guard lock(mutex_);
  const char* data = buffer.data();
  size_t left = buffer.size();
  // One write call per message; only an interrupted or short write makes us continue.
  while (left > 0) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace logging
