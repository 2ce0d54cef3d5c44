#pragma once

#include "base/result.h"

namespace orm {

// IsUnavailableError says whether an operation's error means that the database could not serve
// it, for now, rather than that the operation is wrong: no server reachable or the connection
// lost (a read past its time limit included), a server shutting down or ending the session, a
// cluster node not ready or failing a commit, too many connections, no pooled connection free
// within the wait limit or the pool stopped, and a deadlock or lock wait timeout that outlasted
// the transaction's retries. An SQL mistake, a refused log-in or a missing table are not.
bool IsUnavailableError(const base::Error& error);

}  // namespace orm
