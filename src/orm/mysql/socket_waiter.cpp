#include "orm/mysql/socket_waiter.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace orm {
namespace {

int PollSocket(int fd, int events, int timeout_ms) {
  pollfd entry{};
  entry.fd = fd;
  if (events & kSocketReadable) entry.events |= POLLIN;
  if (events & kSocketWritable) entry.events |= POLLOUT;
  if (events & kSocketUrgent) entry.events |= POLLPRI;

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int remaining = timeout_ms;
  while (poll(&entry, 1, remaining) < 0) {
    if (errno != EINTR) return events;  // let the client library meet the error itself
    if (timeout_ms >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      remaining = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
  }
  // An error or hang-up is reported as readiness for what was asked, so that the next read or
  // write finds the failure.
  if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) return events;
  int ready = 0;
  if (entry.revents & POLLIN) ready |= kSocketReadable;
  if (entry.revents & POLLOUT) ready |= kSocketWritable;
  if (entry.revents & POLLPRI) ready |= kSocketUrgent;
  return ready;
}

std::atomic<SocketWaiter> installed_waiter{nullptr};

}  // namespace

void SetSocketWaiter(SocketWaiter waiter) { installed_waiter.store(waiter); }

int WaitForSocket(int fd, int events, int timeout_ms) {
  const SocketWaiter waiter = installed_waiter.load();
  return waiter ? waiter(fd, events, timeout_ms) : PollSocket(fd, events, timeout_ms);
}

}  // namespace orm
