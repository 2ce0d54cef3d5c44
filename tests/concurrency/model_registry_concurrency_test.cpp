// Many threads use a model whose synchronisation failed at registration, all at the same
// moment: one of them synchronises it again while the others wait for that outcome, so the
// table is synchronised once more and only once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <latch>
#include <thread>
#include <typeindex>
#include <vector>

#include "log/standard_log.h"
#include "orm/model_registry.h"

namespace {

struct Entry {};

constexpr std::size_t kThreads = 16;
constexpr int kRounds = 20;

TEST(ModelRegistryConcurrency, FirstUsesFromManyThreadsSynchroniseOnce) {
  logging::StandardLog discarded(-1);
  for (int round = 0; round < kRounds; ++round) {
    orm::ModelRegistry registry(discarded);
    std::atomic<int> calls = 0;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    const orm::ModelRegistry::Sync sync = [&]() -> base::Result<void> {
      if (running.fetch_add(1) != 0) overlapped = true;
      const bool first = calls.fetch_add(1) == 0;
      // Long enough for the other threads to arrive while this one runs.
      std::this_thread::sleep_for(std::chrono::milliseconds(first ? 0 : 20));
      running.fetch_sub(1);
      if (first) return base::Error{"database away"};
      return {};
    };
    ASSERT_FALSE(registry.Register(typeid(Entry), "entry", sync).Ok());

    std::latch start(static_cast<std::ptrdiff_t>(kThreads));
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        ok[i] = registry.Ready(typeid(Entry)).Ok() ? 1 : 0;
      });
    }
    for (std::thread& thread : threads) thread.join();

    for (std::size_t i = 0; i < kThreads; ++i) {
      EXPECT_EQ(ok[i], 1) << "round " << round << ", thread " << i << ": Ready failed";
    }
    EXPECT_EQ(calls.load(), 2) << "round " << round << ": sync calls; want 2";
    EXPECT_FALSE(overlapped.load()) << "round " << round << ": two syncs ran at once";
  }
}

}  // namespace
