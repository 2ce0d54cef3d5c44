#include "web/database/readiness_route.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "orm/wake_event.h"
#include "web/pipeline/response_tracker.h"
#include "web/steps/recovery/service_unavailable.h"

namespace web {
namespace {

constexpr std::chrono::seconds kReadinessLimit{1};

// ReadinessCheck runs "SELECT 1" on a thread of its own for whoever asks, one check at a time:
// those who ask while one is out are told its outcome.
class ReadinessCheck : public std::enable_shared_from_this<ReadinessCheck> {
 public:
  explicit ReadinessCheck(orm::DatabaseEngine& engine) : engine_(engine) {}

  // Ready says whether a check answered within kReadinessLimit of the call.
  bool Ready();

 private:
  // Waiter is one caller of Ready. The check sets its outcome and signals it under the lock, and
  // the caller reads the outcome, or leaves the list, under the same lock.
  struct Waiter {
    orm::WakeEvent event;
    bool done = false;
    bool ready = false;
  };

  void Check();

  orm::DatabaseEngine& engine_;
  std::mutex mutex_;
  bool running_ = false;
  std::vector<Waiter*> waiters_;
};

bool ReadinessCheck::Ready() {
  Waiter waiter;
  if (!waiter.event.Valid()) return false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kReadinessLimit;
  std::unique_lock lock(mutex_);
  waiters_.push_back(&waiter);
  if (!std::exchange(running_, true)) {
    lock.unlock();
    try {
      std::thread([self = shared_from_this()] { self->Check(); }).detach();
    } catch (const std::system_error&) {
      // No thread to spare is no answer; the next caller tries again.
      lock.lock();
      running_ = false;
      waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
      return false;
    }
    lock.lock();
  }
  while (!waiter.done) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
      return false;
    }
    lock.unlock();
    waiter.event.Wait(left);
    lock.lock();
  }
  return waiter.ready;
}

void ReadinessCheck::Check() {
  const bool ready = engine_.Query("SELECT 1").Ok();
  std::lock_guard lock(mutex_);
  running_ = false;
  for (Waiter* waiter : waiters_) {
    waiter->ready = ready;
    waiter->done = true;
    waiter->event.Signal();
  }
  waiters_.clear();
}

}  // namespace

Handler ReadinessRoute(orm::DatabaseEngine& engine) {
  auto check = std::make_shared<ReadinessCheck>(engine);
  return [check](ResponseTracker& response) {
    response.Headers().Set("Cache-Control", "no-store");
    if (!check->Ready()) return AnswerUnavailable(response);
    response.Headers().Set("Content-Type", "text/plain; charset=utf-8");
    response.WriteStatus(200);
    response.WriteBody("ready");
  };
}

}  // namespace web
