/*
 * Keeps the process-wide socket waiter, with polling as the fallback.
 */
#include "orm/mysql/socket_waiter.h"

#include <atomic>

namespace orm {
namespace {

std::atomic<base::SocketWaiter> installed_waiter{nullptr};

}  // namespace

void SetSocketWaiter(base::SocketWaiter waiter) { installed_waiter.store(waiter); }

int WaitForSocket(int fd, int events, int timeout_ms) {
  // Loaded once, so a concurrent change cannot null it between test and call.
  const base::SocketWaiter waiter = installed_waiter.load();
  return waiter ? waiter(fd, events, timeout_ms) : base::PollSocket(fd, events, timeout_ms);
}

}  // namespace orm
