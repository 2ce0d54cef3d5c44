// The futex lock under contention: threads that spin, sleep or hold it for long each get it in
// turn and see what the holder before them wrote; a lost wake-up would hang the test.
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "base/futex_lock.h"

namespace {

using std::chrono::microseconds;

struct Case {
  const char* name;
  microseconds spin_for;
  // How long each holder keeps the lock: past the spin time, waiters go to sleep.
  microseconds hold_for;
};

TEST(FutexLockTest, EveryHolderSeesTheLastOnesWrites) {
  const Case cases[] = {
      {"sleeps at once", microseconds(0), microseconds(0)},
      {"spins", microseconds(10), microseconds(0)},
      {"spins, then sleeps", microseconds(10), microseconds(50)},
  };
  constexpr int kThreads = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rounds = c.hold_for.count() > 0 ? 200 : 20000;
    base::FutexLock lock(c.spin_for);
    long counter = 0;  // guarded by lock; ThreadSanitizer flags a missing ordering
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        for (int i = 0; i < rounds; ++i) {
          std::lock_guard held(lock);
          ++counter;
          if (c.hold_for.count() > 0) std::this_thread::sleep_for(c.hold_for);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, long{kThreads} * rounds);
    EXPECT_TRUE(lock.try_lock()) << "the lock is left free";
  }
}

}  // namespace
