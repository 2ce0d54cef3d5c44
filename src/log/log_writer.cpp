#include "log/log_writer.h"

#include <algorithm>
#include <atomic>

#include "base/buffer_append.h"

namespace logging {
namespace {

std::atomic<LockWait> lock_wait{nullptr};

// After this many turns of stepping aside a writer waits on the lock like any other thread, so
// that none is passed over for long. Each turn puts its request behind every other ready
// connection of the thread: with a thousand of them, a few turns already cost milliseconds.
constexpr int kStepAsideLimit = 4;

}  // namespace

void SetLockWait(LockWait wait) { lock_wait.store(wait, std::memory_order_release); }

void LogWriter::Print(std::string_view message) {
  fmt::memory_buffer buffer;
  AppendPrefix(buffer);
  base::AppendTo(buffer, message);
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
  std::string_view message(buffer.data(), buffer.size());
  // A regular file never holds a message back, so nothing is lost and the lock has nothing to
  // order: writers there do not wait for one another.
  if (output_.KeepsWritesWhole()) {
    output_.WriteToFile(message);
    return;
  }
  Lock();
  std::lock_guard lock(mutex_, std::adopt_lock);
  if ((lost_lines_ == 0 || WriteLostLines()) &&
      output_.Write(message) != LogOutput::Outcome::kReaderBehind) {
    return;
  }
  lost_lines_ += static_cast<std::size_t>(std::count(message.begin(), message.end(), '\n'));
}

// WriteLostLines tells how many lines were lost since the reader stopped; true when it went.
bool LogWriter::WriteLostLines() {
  fmt::memory_buffer notice;
  AppendPrefix(notice);
  fmt::format_to(std::back_inserter(notice),
                 "log: {} line{} lost while the log reader was not reading\n", lost_lines_,
                 lost_lines_ == 1 ? "" : "s");
  if (output_.Write({notice.data(), notice.size()}) == LogOutput::Outcome::kReaderBehind) {
    return false;
  }
  lost_lines_ = 0;
  return true;
}

}  // namespace logging
