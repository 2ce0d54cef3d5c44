#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace logging {

// LogLock is the lock of one log: free, held, or held with sleepers. Unlike a library mutex it
// lets a writer that spins watch the lock with plain reads (Held) and try to take it only once it
// looks free, so spinners do not keep pulling the lock's cache line away from the holder, who
// needs it to let go.
class LogLock {
 public:
  LogLock() = default;
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;

  bool Held() const { return state_.load(std::memory_order_relaxed) != kFree; }

  bool try_lock() {
    std::uint32_t expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }

  void lock() {
    if (try_lock()) return;
    // Whoever takes the lock after sleeping marks it as having sleepers, since it cannot know
    // whether others still sleep; that costs at most one needless wake-up.
    while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
      syscall(SYS_futex, &state_, FUTEX_WAIT_PRIVATE, kHeldWithSleepers, nullptr, nullptr, 0);
    }
  }

  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) {
      syscall(SYS_futex, &state_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kHeldWithSleepers = 2;

  // The futex system call works on this word's address as a plain 32-bit integer.
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace logging
