/*
 * Picks out the client library's connection errors by number; any other code, server errors
 * included, yields false.
 */
#include "orm/network_failure.h"

#include <errmsg.h>

namespace orm {

bool IsNetworkFailure(int code) {
  switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
      return true;
    default:
      return false;
  }
}

}  // namespace orm
