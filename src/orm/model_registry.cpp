#include "orm/model_registry.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "orm/wake_event.h"

namespace orm {

// Waiter is one task waiting for another's sync of the same type. The running task sets the
// outcome and signals the event under the registry's lock, so the waiter, which reads the
// outcome under the same lock, never destroys the event before it is signalled.
struct ModelRegistry::Waiter {
  WakeEvent event;
  bool done = false;
  base::Result<void> outcome;
};

base::Result<void> ModelRegistry::Register(std::type_index record, std::string table, Sync sync) {
  std::unique_lock lock(mutex_);
  auto [found, added] = models_.try_emplace(record);
  if (added) {
    found->second.table = std::move(table);
    found->second.sync = std::move(sync);
    ++pending_;
  }
  return Synchronise(found->second, lock, true);
}

base::Error ModelRegistry::Refuse(std::type_index record, base::Error error) {
  std::unique_lock lock(mutex_);
  auto [found, added] = models_.try_emplace(record);
  if (added) ++pending_;
  // A refusal comes before any sync of the type, so the model is never running here.
  found->second.state = Model::State::kRefused;
  found->second.refusal = error;
  lock.unlock();
  log_.Printf("{}", error.message);
  return error;
}

base::Result<void> ModelRegistry::Ready(std::type_index record) {
  if (pending_.load(std::memory_order_acquire) == 0) return {};
  std::unique_lock lock(mutex_);
  const auto found = models_.find(record);
  if (found == models_.end()) return {};
  return Synchronise(found->second, lock, false);
}

base::Result<void> ModelRegistry::Synchronise(Model& model, std::unique_lock<std::mutex>& lock,
                                              bool log_failure) {
  if (model.state == Model::State::kSynchronised) {
    lock.unlock();
    return {};
  }
  if (model.state == Model::State::kRefused) {
    base::Error refusal = model.refusal;
    lock.unlock();
    return refusal;
  }
  if (model.state == Model::State::kRunning) {
    Waiter waiter;
    if (!waiter.event.Valid()) {
      const std::string reason = std::generic_category().message(errno);
      lock.unlock();
      return base::Error{"orm: cannot wait for the synchronisation of table " + model.table +
                         ": " + reason};
    }
    model.waiters.push_back(&waiter);
    while (!waiter.done) {
      lock.unlock();
      waiter.event.Wait(std::chrono::milliseconds(-1));
      lock.lock();
    }
    lock.unlock();
    return std::move(waiter.outcome);
  }
  model.state = Model::State::kRunning;
  lock.unlock();
  // Entries of an unordered_map keep their address, and the sync of a running model is only
  // touched by its runner.
  base::Result<void> synced = model.sync();
  lock.lock();
  model.state = synced ? Model::State::kSynchronised : Model::State::kPending;
  for (Waiter* waiter : model.waiters) {
    waiter->outcome = synced;
    waiter->done = true;
    waiter->event.Signal();
  }
  model.waiters.clear();
  const bool recovered = synced && std::exchange(model.failure_logged, false);
  const bool first_failure = !synced && log_failure && !std::exchange(model.failure_logged, true);
  if (synced) pending_.fetch_sub(1, std::memory_order_release);
  // A log write may step aside to the thread's other tasks, which may need the registry, so
  // it comes after the lock is let go; the table's name never changes.
  lock.unlock();
  if (first_failure) {
    log_.Printf("orm: table {} not synchronised: {}; trying again before its first use",
                model.table, synced.Err().message);
  }
  if (recovered) log_.Printf("orm: table {} synchronised", model.table);
  return synced;
}

}  // namespace orm
