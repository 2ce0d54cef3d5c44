#pragma once

namespace orm {

// Event bits of a socket wait, both asked for and reported.
inline constexpr int kSocketReadable = 1;
inline constexpr int kSocketWritable = 2;
inline constexpr int kSocketUrgent = 4;

// SocketWaiter waits until the socket fd is ready for one of the events (a combination of the
// bits above) or timeout_ms milliseconds have passed (negative: no limit), and returns the
// ready events, or 0 on timeout.
using SocketWaiter = int (*)(int fd, int events, int timeout_ms);

// SetSocketWaiter installs the waiter every database round trip uses while it waits for the
// server; a waiter that suspends only the calling task keeps a slow query from holding its
// thread. nullptr restores the default, which blocks the thread in poll(2). Install it before
// the engine is shared between threads.
void SetSocketWaiter(SocketWaiter waiter);

// WaitForSocket waits with the installed waiter.
int WaitForSocket(int fd, int events, int timeout_ms);

}  // namespace orm
