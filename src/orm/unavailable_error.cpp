#include "orm/unavailable_error.h"

#include <mysqld_error.h>

#include <string_view>

#include "orm/network_failure.h"
#include "orm/transaction_retry.h"

namespace orm {
namespace {

// The pool's own failures (no connection free in time, the pool stopped) carry no error number;
// their messages start with this.
constexpr std::string_view kPoolFailurePrefix = "database: ";

}  // namespace

bool IsUnavailableError(const base::Error& error) {
  if (error.code == 0) return error.message.starts_with(kPoolFailurePrefix);
  if (IsNetworkFailure(error.code) || IsRetryableInTransaction(error.code)) return true;
  switch (error.code) {
    case ER_CON_COUNT_ERROR:
    case ER_TOO_MANY_USER_CONNECTIONS:
    case ER_NET_READ_INTERRUPTED:   // a node that sent nothing within DbReadTimeout
    case ER_NET_WRITE_INTERRUPTED:  // or took nothing within DbWriteTimeout
    case ER_SERVER_SHUTDOWN:
    case ER_CONNECTION_KILLED:
    case ER_UNKNOWN_COM_ERROR:  // a cluster node not ready for statements
    case ER_ERROR_DURING_COMMIT:
      return true;
    default:
      return false;
  }
}

}  // namespace orm
