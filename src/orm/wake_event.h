#pragma once

#include <chrono>
#include <memory>

#include "base/task_wakeup.h"
#include "base/unique_fd.h"

namespace orm {

// WakeEvent is a one-shot signal between threads: one task waits for it and any thread may
// signal it. The waiting task owns it. It is the installed task wakeup when the task has one,
// and otherwise an event descriptor waited for through the installed socket waiter; either way
// a waiting fiber suspends without holding its thread.
class WakeEvent {
 public:
  WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // Valid says whether the event could be made; without a descriptor to spare it cannot.
  bool Valid() const { return task_ != nullptr || fd_.Valid(); }
  // Signal wakes the waiter, or makes its next Wait return at once.
  void Signal();
  // Wait returns once the event is signalled or the timeout passes (a negative timeout waits
  // without limit); a wait cut short says nothing, so callers check what they waited for.
  void Wait(std::chrono::milliseconds timeout);

 private:
  std::unique_ptr<base::TaskWakeup> task_;
  base::UniqueFd fd_;
};

}  // namespace orm
