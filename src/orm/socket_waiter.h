#pragma once

#include <memory>

#include "base/socket_wait.h"
#include "base/task_wakeup.h"

namespace orm {

// SetSocketWaiter installs the waiter every database round trip uses while it waits for the
// server; a waiter that suspends only the calling task keeps a slow query from holding its
// thread. nullptr restores the default, base::PollSocket, which blocks the thread in poll(2).
// Install it before the engine is shared between threads.
void SetSocketWaiter(base::SocketWaiter waiter);

// WaitForSocket waits with the installed waiter.
int WaitForSocket(int fd, int events, int timeout_ms);

// SetTaskWakeupMaker installs what makes the wakeup a task waits on for a pooled connection;
// one that suspends only the calling task saves the waiter a descriptor and the system calls of
// waiting on it. nullptr, the default, makes none, and waiters use an event descriptor through
// the socket waiter. Install it before the engine is shared between threads.
void SetTaskWakeupMaker(base::TaskWakeupMaker maker);

// MakeTaskWakeup makes a wakeup with the installed maker, or nullptr.
std::unique_ptr<base::TaskWakeup> MakeTaskWakeup();

}  // namespace orm
