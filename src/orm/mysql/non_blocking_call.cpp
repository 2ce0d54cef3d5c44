/*
 * Translates the client library's wait bits into socket events, waits for them, and translates the
 * ready events back into the bits that resume the call.
 */
#include "orm/mysql/non_blocking_call.h"

#include "orm/mysql/socket_waiter.h"

namespace orm {

int WaitForClient(MYSQL* mysql, int status) {
  int events = 0;
  if (status & MYSQL_WAIT_READ) events |= base::kSocketReadable;
  if (status & MYSQL_WAIT_WRITE) events |= base::kSocketWritable;
  if (status & MYSQL_WAIT_EXCEPT) events |= base::kSocketUrgent;
  // Without the timeout bit, -1 waits without limit.
  const int timeout_ms =
      (status & MYSQL_WAIT_TIMEOUT) ? static_cast<int>(mysql_get_timeout_value_ms(mysql)) : -1;

  const int ready = WaitForSocket(static_cast<int>(mysql_get_socket(mysql)), events, timeout_ms);
  // No ready event counts as an elapsed timeout, so the call is resumed with that bit alone.
  if (ready == 0) return MYSQL_WAIT_TIMEOUT;
  int resumed = 0;
  if (ready & base::kSocketReadable) resumed |= MYSQL_WAIT_READ;
  if (ready & base::kSocketWritable) resumed |= MYSQL_WAIT_WRITE;
  if (ready & base::kSocketUrgent) resumed |= MYSQL_WAIT_EXCEPT;
  return resumed;
}

}  // namespace orm
