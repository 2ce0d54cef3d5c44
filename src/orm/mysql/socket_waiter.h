#pragma once

#include "base/socket_wait.h"

namespace orm {

// SetSocketWaiter installs the waiter every database round trip uses while it waits for the
// server; a waiter that suspends only the calling task keeps a slow query from holding its
// thread. nullptr restores the default, base::PollSocket, which blocks the thread in poll(2).
// Install it before the engine is shared between threads.
void SetSocketWaiter(base::SocketWaiter waiter);

// WaitForSocket waits with the installed waiter.
int WaitForSocket(int fd, int events, int timeout_ms);

}  // namespace orm
