#pragma once

#include <mysql.h>

namespace orm {

// WaitForClient waits for what a suspended non-blocking client call asked for (the
// MYSQL_WAIT_* bits of status) on the connection's socket, through the installed socket
// waiter, and returns the MYSQL_WAIT_* bits to resume the call with.
int WaitForClient(MYSQL* mysql, int status);

// RunNonBlocking drives one call of the client library's non-blocking interface to its end:
// start() begins it and returns its wait status; while that is not 0 the socket is waited for
// and resume(ready) continues the call. The thread is blocked only as long as the socket waiter
// blocks it.
template <class Start, class Resume>
void RunNonBlocking(MYSQL* mysql, Start&& start, Resume&& resume) {
  for (int status = start(); status != 0; status = resume(WaitForClient(mysql, status))) {
  }
}

}  // namespace orm
