#include "orm/wake_event.h"

#include <sys/eventfd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "orm/socket_waiter.h"

namespace orm {

WakeEvent::WakeEvent() : task_(MakeTaskWakeup()) {
  if (task_ == nullptr) fd_ = base::UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void WakeEvent::Signal() {
  if (task_ != nullptr) return task_->Signal();
  eventfd_write(fd_.Get(), 1);
}

void WakeEvent::Wait(std::chrono::milliseconds timeout) {
  if (task_ != nullptr) return task_->Wait(timeout);
  // A longer wait than the waiter takes ends early, which callers allow for.
  const int timeout_ms =
      timeout.count() < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeout.count(), INT_MAX));
  WaitForSocket(fd_.Get(), base::kSocketReadable, timeout_ms);
}

}  // namespace orm
