/*
 * Translates the event bits into poll flags, waits on the single descriptor, and translates the
 * reported flags back.
 */
#include "base/socket_wait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace base {

int PollSocket(int fd, int events, int timeout_ms) {
  pollfd entry{};
  entry.fd = fd;
  if (events & kSocketReadable) entry.events |= POLLIN;
  if (events & kSocketWritable) entry.events |= POLLOUT;
  if (events & kSocketUrgent) entry.events |= POLLPRI;

  using Clock = std::chrono::steady_clock;
  // Fixed once, so that repeated signals cannot stretch the wait; a negative timeout never
  // consults it.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int remaining = timeout_ms;
  while (poll(&entry, 1, remaining) < 0) {
    if (errno != EINTR) return events;  // let the caller meet the error itself
    if (timeout_ms >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // Clamped at 0 because a negative value would make poll wait without limit; 0 still checks
      // readiness once more.
      remaining = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
  }
  if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) return events;
  int ready = 0;
  if (entry.revents & POLLIN) ready |= kSocketReadable;
  if (entry.revents & POLLOUT) ready |= kSocketWritable;
  if (entry.revents & POLLPRI) ready |= kSocketUrgent;
  return ready;
}

}  // namespace base
