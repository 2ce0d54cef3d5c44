/*
 * Keeps two process-wide hooks in atomics, one to wait on a socket and one to make task wakeups,
 * and calls what is installed.
 */
#include "orm/socket_waiter.h"

#include <atomic>

namespace orm {
namespace {

std::atomic<base::SocketWaiter> installed_waiter{nullptr};
std::atomic<base::TaskWakeupMaker> installed_wakeup_maker{nullptr};

}  // namespace

void SetSocketWaiter(base::SocketWaiter waiter) { installed_waiter.store(waiter); }

int WaitForSocket(int fd, int events, int timeout_ms) {
  // A single load serves both the test and the call, so a concurrent reset to nullptr cannot slip
  // in between.
  const base::SocketWaiter waiter = installed_waiter.load();
  return waiter ? waiter(fd, events, timeout_ms) : base::PollSocket(fd, events, timeout_ms);
}

void SetTaskWakeupMaker(base::TaskWakeupMaker maker) { installed_wakeup_maker.store(maker); }

std::unique_ptr<base::TaskWakeup> MakeTaskWakeup() {
  const base::TaskWakeupMaker maker = installed_wakeup_maker.load();
  return maker ? maker() : nullptr;
}

}  // namespace orm
