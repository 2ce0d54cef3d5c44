#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "log/log_writer.h"

namespace orm {

// ModelRegistry keeps the record types a site registered as its models and brings each one's
// table up to date: at registration and, when that failed (the database was away), again before
// each later use of the type until once it succeeds; after that it never runs again. Safe for
// concurrent use: one task synchronises a type at a time while the others using the type wait
// for its outcome without holding their thread.
class ModelRegistry {
 public:
  // Sync brings one table up to date.
  using Sync = std::function<base::Result<void>()>;

  // log receives the line of a failed registration and the line of the later success.
  explicit ModelRegistry(logging::LogWriter& log) : log_(log) {}
  ModelRegistry(const ModelRegistry&) = delete;
  ModelRegistry& operator=(const ModelRegistry&) = delete;

  // Register records the type with the sync of its table and runs it at once. When it fails,
  // the registry writes one line naming the table and the error and returns the error; the
  // type's next use tries again. A type registered before is only synchronised when it is still
  // waiting for that.
  base::Result<void> Register(std::type_index record, std::string table, Sync sync);

  // Refuse records the type as one that can never be synchronised (its mapping is wrong): it
  // writes the error as one line, returns it, and every later Ready of the type fails with it.
  base::Error Refuse(std::type_index record, base::Error error);

  // Ready returns once the type may be used: at once for a type synchronised or never
  // registered, else after synchronising its table, with the sync's error when it fails again.
  // A failure after the registration is given to the caller and not logged; the first success
  // after a failure is logged once.
  base::Result<void> Ready(std::type_index record);

 private:
  struct Waiter;

  // Model is one registered type: its table's name and sync, and how far its sync has come.
  struct Model {
    enum class State { kPending, kRunning, kSynchronised, kRefused };

    std::string table;
    Sync sync;
    State state = State::kPending;
    // The tasks waiting for the running sync's outcome.
    std::vector<Waiter*> waiters;
    // Whether a failure has been logged and no success since.
    bool failure_logged = false;
    // Why a refused model is refused.
    base::Error refusal;
  };

  // Synchronise runs the model's sync unless it has succeeded, or waits for the task running
  // it and takes its outcome; log_failure says whether a first failure is logged. The lock is
  // held on entry and released on exit.
  base::Result<void> Synchronise(Model& model, std::unique_lock<std::mutex>& lock,
                                 bool log_failure);

  logging::LogWriter& log_;
  std::mutex mutex_;
  std::unordered_map<std::type_index, Model> models_;
  // Registered types not synchronised yet, refused ones included; while it is 0, Ready takes no
  // lock.
  std::atomic<std::size_t> pending_ = 0;
};

}  // namespace orm
