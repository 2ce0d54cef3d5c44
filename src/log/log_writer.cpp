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
  const LogOutput::Found found = output_.Classified();
  // A regular file never holds a message back, so nothing is lost and the lock has nothing to
  // order: writers there do not wait for one another.
  if (found == LogOutput::Found::kRegularFile) {
    output_.WriteToFile(message);
    return;
  }
  if (!mutex_.try_lock()) {
    // Waiting for the lock, or stepping aside a turn behind every other ready connection of
    // the thread, made the slowest answers under load many times slower than the rest. Before
    // the first message has told what the output is, nothing is queued: a regular file's later
    // messages go straight out and would pass one still in the queue.
    if (found == LogOutput::Found::kOther && Queue(message)) {
      // The holder may have let go before it could see the message: then it is ours to write.
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (mutex_.try_lock()) WriteAndUnlock({});
      return;
    }
    Lock();
  }
  WriteAndUnlock(message);
}

// Queue adds the message to the queue unless that would take it past its limit.
bool LogWriter::Queue(std::string_view message) {
  std::lock_guard lock(queue_mutex_);
  if (queued_.size() + message.size() > kQueueLimit) return false;
  queued_.append(message);
  has_queued_.store(true, std::memory_order_relaxed);
  return true;
}

// WriteAndUnlock writes what is queued and then the caller's own message, and lets go of the
// lock; a message queued meanwhile by a writer who found the lock still taken is written too.
void LogWriter::WriteAndUnlock(std::string_view own) {
  for (;;) {
    if (has_queued_.load(std::memory_order_relaxed)) {
      std::lock_guard lock(queue_mutex_);
      batch_.swap(queued_);
      has_queued_.store(false, std::memory_order_relaxed);
    }
    if (batch_.empty()) {
      if (!own.empty()) WriteLocked(own);
    } else {
      batch_.append(own);
      WriteLocked(batch_);
      batch_.clear();
    }
    own = {};
    mutex_.unlock();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!has_queued_.load(std::memory_order_relaxed) || !mutex_.try_lock()) return;
  }
}

// WriteLocked writes whole messages under the lock, counting their lines when they are lost.
void LogWriter::WriteLocked(std::string_view messages) {
  if ((lost_lines_ == 0 || WriteLostLines()) &&
      output_.Write(messages) != LogOutput::Outcome::kReaderBehind) {
    return;
  }
  lost_lines_ += static_cast<std::size_t>(std::count(messages.begin(), messages.end(), '\n'));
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
