#include "orm/mysql/wake_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "orm/mysql/socket_waiter.h"

namespace orm {

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) close(fd_);
}

void WakeEvent::Signal() { eventfd_write(fd_, 1); }

void WakeEvent::Wait(std::chrono::milliseconds timeout) {
  // A longer wait than the waiter takes ends early, which callers allow for.
  const int timeout_ms =
      timeout.count() < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeout.count(), INT_MAX));
  WaitForSocket(fd_, kSocketReadable, timeout_ms);
}

}  // namespace orm
