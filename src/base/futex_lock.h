#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace base {

// CpuRelax tells the processor that this is a spin loop, sparing the other hardware thread of the
// core and the cache line being watched.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// FutexLock is a lock for short critical sections: free, held, or held with sleepers. A caller
// that finds it taken first spins for the lock's spin time, since sleeping and being woken cost
// two context switches, far more than such a section. Unlike a library mutex it spins on plain
// reads and tries to take the lock only once it looks free, so spinners do not keep pulling the
// lock's cache line away from the holder, who needs it to let go.
class FutexLock {
 public:
  explicit FutexLock(std::chrono::nanoseconds spin_for) : spin_for_(spin_for) {}
  FutexLock(const FutexLock&) = delete;
  FutexLock& operator=(const FutexLock&) = delete;

  bool try_lock() {
    std::uint32_t expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }

  // TryLockSpinning takes the lock if it is free or comes free within the spin time.
  bool TryLockSpinning() {
    if (try_lock()) return true;
    const auto spin_until = std::chrono::steady_clock::now() + spin_for_;
    for (int turn = 1;; ++turn) {
      CpuRelax();
      if (state_.load(std::memory_order_relaxed) == kFree && try_lock()) return true;
      // Reading the clock costs as much as a turn of the loop: once in 16 turns is close enough.
      if (turn % 16 == 0 && std::chrono::steady_clock::now() >= spin_until) return false;
    }
  }

  // LockSleeping takes the lock, sleeping until it is free.
  void LockSleeping() {
    if (try_lock()) return;
    // Whoever takes the lock after sleeping marks it as having sleepers, since it cannot know
    // whether others still sleep; that costs at most one needless wake-up.
    while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
      syscall(SYS_futex, &state_, FUTEX_WAIT_PRIVATE, kHeldWithSleepers, nullptr, nullptr, 0);
    }
  }

  void lock() {
    if (!TryLockSpinning()) LockSleeping();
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

  const std::chrono::nanoseconds spin_for_;
  // The futex system call works on this word's address as a plain 32-bit integer.
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace base
