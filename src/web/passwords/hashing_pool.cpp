#include "web/passwords/hashing_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "web/transport/fiber_wakeup.h"

namespace web {
namespace {

// HashingPool is a fixed set of detached threads taking works from one queue, in order.
class HashingPool {
 public:
  explicit HashingPool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) std::thread([this] { Serve(); }).detach();
  }

  void Post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    ready_.notify_one();
  }

 private:
  void Serve() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

HashingPool& Pool() {
  // Never destroyed: its threads may still be waiting when the process ends.
  static HashingPool* pool =
      new HashingPool(std::clamp(std::thread::hardware_concurrency(), 1U, kHashingThreads));
  return *pool;
}

}  // namespace

void RunHashing(const std::function<void()>& work) {
  std::unique_ptr<base::TaskWakeup> wakeup = MakeFiberWakeup();
  if (!wakeup) {
    work();
    return;
  }
  // The job lives on the fiber's stack, which waits until the pool thread is done with it; done
  // is set and the wakeup signalled under the lock, so the fiber never leaves while the pool
  // thread still touches either.
  struct Job {
    std::mutex mutex;
    bool done = false;
    std::exception_ptr failure;
  } job;
  Pool().Post([&work, &job, &wakeup] {
    std::exception_ptr failure;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(job.mutex);
    job.failure = failure;
    job.done = true;
    wakeup->Signal();
  });
  for (;;) {
    {
      std::lock_guard lock(job.mutex);
      if (job.done) break;
    }
    wakeup->Wait(std::chrono::milliseconds(-1));
  }
  if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace web
