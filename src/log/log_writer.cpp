#include "log/log_writer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace logging {
namespace {

std::atomic<LockWait> lock_wait{nullptr};

// After this many turns of stepping aside a writer waits on the lock like any other thread, so
// that none is passed over for long.
constexpr int kStepAsideLimit = 64;

}  // namespace

void SetLockWait(LockWait wait) { lock_wait.store(wait, std::memory_order_release); }

void LogWriter::Print(std::string_view message) {
  fmt::memory_buffer buffer;
  AppendPrefix(buffer);
  buffer.append(message);
  Finish(buffer);
}

void LogWriter::PrintJoined(std::span<const std::string_view> pieces) {
  fmt::memory_buffer buffer;
  AppendPrefix(buffer);
  // One blank between pieces and the line feed: as many bytes as there are pieces.
  std::size_t start = buffer.size();
  std::size_t size = start + pieces.size();
  for (std::string_view piece : pieces) size += piece.size();
  buffer.resize(size);
  char* out = buffer.data() + start;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) *out++ = ' ';
    out = std::copy(pieces[i].begin(), pieces[i].end(), out);
  }
  *out = '\n';
  Write(buffer);
}

void LogWriter::Finish(fmt::memory_buffer& buffer) {
  if (buffer.size() == 0 || buffer.data()[buffer.size() - 1] != '\n') buffer.push_back('\n');
  Write(buffer);
}

void LogWriter::Lock() {
  if (mutex_.TryLockSpinning()) return;
  if (LockWait wait = lock_wait.load(std::memory_order_acquire)) {
    for (int turn = 0; turn < kStepAsideLimit && wait(); ++turn) {
      if (mutex_.try_lock()) return;
    }
  }
  mutex_.LockSleeping();
}

void LogWriter::Write(const fmt::memory_buffer& buffer) {
  Lock();
  std::lock_guard lock(mutex_, std::adopt_lock);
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
