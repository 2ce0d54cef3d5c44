#pragma once

#include <mysql.h>

namespace orm {

// WireWatch bounds the waits of a connection for which the client sets no limit of its own (it
// sets none while it connects and reads the server's greeting), and records the wait that ran
// out of time.
struct WireWatch {
  // Limits of a wait to read and to write, in milliseconds; negative for none.
  int read_limit_ms = -1;
  int write_limit_ms = -1;
  // The MYSQL_WAIT_* bits and the limit of the wait that ran out of time; 0 until one does.
  int timed_out_status = 0;
  int timed_out_ms = 0;
};

// WatchWaits makes WaitForClient use *watch, which outlives the connection, for the
// connection's waits.
void WatchWaits(MYSQL* mysql, WireWatch* watch);

// WaitForClient waits for what a suspended non-blocking client call asked for (the
// MYSQL_WAIT_* bits of status) on the connection's socket, through the installed socket
// waiter, within the client's own limit when status asks for one and else within the watch's,
// and returns the MYSQL_WAIT_* bits to resume the call with.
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
