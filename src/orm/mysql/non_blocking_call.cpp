/*
 * Lets a suspended client call wait on its socket through the installed waiter, by translating the
 * client's wait bits into socket events and the outcome back again. The watch travels as user data
 * on the connection handle itself.
 */
#include "orm/mysql/non_blocking_call.h"

#include "orm/socket_waiter.h"

namespace orm {
namespace {

constexpr char kWatchKey[] = "trellis.wire_watch";

WireWatch* WatchOf(MYSQL* mysql) {
  void* watch = nullptr;
  mysql_get_optionv(mysql, MARIADB_OPT_USERDATA, const_cast<char*>(kWatchKey), &watch);
  return static_cast<WireWatch*>(watch);
}

}  // namespace

void WatchWaits(MYSQL* mysql, WireWatch* watch) {
  mysql_optionsv(mysql, MARIADB_OPT_USERDATA, kWatchKey, static_cast<void*>(watch));
}

int WaitForClient(MYSQL* mysql, int status) {
  int events = 0;
  if (status & MYSQL_WAIT_READ) events |= base::kSocketReadable;
  if (status & MYSQL_WAIT_WRITE) events |= base::kSocketWritable;
  if (status & MYSQL_WAIT_EXCEPT) events |= base::kSocketUrgent;
  int timeout_ms = -1;
  WireWatch* watch = nullptr;
  if (status & MYSQL_WAIT_TIMEOUT) {
    timeout_ms = static_cast<int>(mysql_get_timeout_value_ms(mysql));
  } else if ((watch = WatchOf(mysql)) != nullptr) {
    // A wait that includes writing takes the write limit, even when it also reads.
    timeout_ms = (status & MYSQL_WAIT_WRITE) ? watch->write_limit_ms : watch->read_limit_ms;
  }

  const int ready = WaitForSocket(static_cast<int>(mysql_get_socket(mysql)), events, timeout_ms);
  if (ready == 0) {
    // Not looked up yet when the limit came from the client.
    if (watch == nullptr) watch = WatchOf(mysql);
    if (watch != nullptr) {
      watch->timed_out_status = status;
      watch->timed_out_ms = timeout_ms;
    }
    // Resuming with this bit tells the client library that the wait ran out, so the call ends with
    // its own error.
    return MYSQL_WAIT_TIMEOUT;
  }
  int resumed = 0;
  if (ready & base::kSocketReadable) resumed |= MYSQL_WAIT_READ;
  if (ready & base::kSocketWritable) resumed |= MYSQL_WAIT_WRITE;
  if (ready & base::kSocketUrgent) resumed |= MYSQL_WAIT_EXCEPT;
  return resumed;
}

}  // namespace orm
