#pragma once

namespace base {

// Event bits of a socket wait, both asked for and reported.
inline constexpr int kSocketReadable = 1;
inline constexpr int kSocketWritable = 2;
inline constexpr int kSocketUrgent = 4;

// SocketWaiter waits until the socket fd is ready for one of the events (a combination of the
// bits above) or timeout_ms milliseconds have passed (negative: no limit), and returns the
// ready events, or 0 on timeout.
using SocketWaiter = int (*)(int fd, int events, int timeout_ms);

// PollSocket is the SocketWaiter that blocks the calling thread in poll(2). An error or hang-up
// on the socket counts as readiness for every event asked for, so that the caller's next read
// or write meets the failure.
int PollSocket(int fd, int events, int timeout_ms);

}  // namespace base
