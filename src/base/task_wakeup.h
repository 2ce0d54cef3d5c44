#pragma once

#include <chrono>
#include <memory>

namespace base {

// TaskWakeup lets one task wait until another, on any thread, signals it. A task that can
// suspend without holding its thread (a connection's fiber) gets one that does so without a
// descriptor of its own.
class TaskWakeup {
 public:
  virtual ~TaskWakeup() = default;
  // Wait returns once Signal has been called, also before the wait began, or the timeout has
  // passed (negative: no limit); it may also return early, so callers check what they waited
  // for. Only the task that made the wakeup waits on it.
  virtual void Wait(std::chrono::milliseconds timeout) = 0;
  // Signal may be called from any thread, while the wakeup exists.
  virtual void Signal() = 0;
};

// TaskWakeupMaker makes a wakeup for the calling task, or nullptr when the task has no way to
// suspend other than blocking its thread.
using TaskWakeupMaker = std::unique_ptr<TaskWakeup> (*)();

}  // namespace base
