#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/futex_lock.h"
#include "base/result.h"
#include "orm/data_source.h"
#include "orm/mysql/address_order.h"
#include "orm/mysql/connection.h"
#include "orm/network_failure.h"
#include "orm/pool_limits.h"

namespace orm {

class ConnectionPool;

// PooledConnection is a connection lent by the pool; when the lease ends it goes to the first
// caller waiting for one, or back to the pool, or is closed when it broke, the pool already
// keeps enough idle connections or the pool has stopped.
class PooledConnection {
 public:
  PooledConnection(ConnectionPool& pool, std::unique_ptr<Connection> connection, bool reused)
      : pool_(&pool), connection_(std::move(connection)), reused_(reused) {}
  PooledConnection(PooledConnection&&) = default;
  PooledConnection& operator=(PooledConnection&&) = delete;
  ~PooledConnection();

  // The lent connection.
  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }
  // Reused says whether the connection had been idle in the pool rather than opened for this
  // lease.
  bool Reused() const { return reused_; }
  // Take ends the lease without giving the connection back: its owner is now the caller, who
  // gives it back through a lease of its own.
  std::unique_ptr<Connection> Take() && { return std::move(connection_); }

 private:
  ConnectionPool* pool_;
  std::unique_ptr<Connection> connection_;
  bool reused_;
};

// ConnectionPool opens connections on demand, up to the limits' cap, and keeps up to their
// idle limit of released ones for reuse. Callers beyond the cap wait in turn, each on a wake
// event of its own, so a waiting fiber does not hold its thread; a released connection goes
// straight to one of them, the first or one near the front on the releasing thread (see
// NextTurn). A connection is lent again only while it is younger than its lifetime (the
// limits' maximum, or FallbackLifetime on a further address) and, on a cluster node, the node
// still serves. A connection whose server failed sends that address to the back
// of the order new connections try, and closes the server's idle connections. Safe for
// concurrent use.
class ConnectionPool {
 public:
  // Attempts for one statement, or for the start of one transaction, when its connection fails
  // for a network reason.
  static constexpr int kMaxAttempts = 10;
  // How far down the queue of waiting callers a turn may go to one on the releasing thread, and
  // how often one caller may be passed over so.
  static constexpr std::size_t kTurnScan = 32;
  static constexpr int kMaxPassed = 16;

  // The data source's own read and write timeouts win over the limits'.
  explicit ConnectionPool(DataSource source, PoolLimits limits = {});
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Run calls statement(Connection&), which returns a Result, on a pooled connection. When no
  // connection can be opened for a network reason, a reused idle connection turns out to be
  // gone before the statement reached the server, or a cluster node that is not ready refused
  // it unrun, it tries again with another connection, kMaxAttempts in all. Other failures,
  // a connection lost while the statement was out among them, are returned at once.
  template <class Statement>
  auto Run(Statement&& statement) -> std::invoke_result_t<Statement&, Connection&> {
    return WithRetries([&statement](PooledConnection& lease) { return statement(*lease); });
  }

  // Begin runs "START TRANSACTION" as Run runs a statement and lends its connection for the
  // rest of the transaction, whose statements are not tried again.
  base::Result<PooledConnection> Begin();

  // Stop closes the idle connections, fails the callers waiting for one and makes every later
  // request for a connection fail; connections still lent are closed when they come back.
  void Stop();

  // OpenCount is the number of connections open now: lent, idle and being opened.
  std::size_t OpenCount();
  // WaitingCount is the number of callers waiting for a connection at the cap.
  std::size_t WaitingCount();

 private:
  friend class PooledConnection;
  struct Waiter;

  // WithRetries calls use(PooledConnection&) with connections from the pool until it succeeds,
  // fails for a reason other than an unreachable server or a statement that never ran, or
  // kMaxAttempts have been made.
  template <class Use>
  auto WithRetries(Use&& use) -> std::invoke_result_t<Use&, PooledConnection&> {
    base::Error last;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
      base::Result<PooledConnection> lease = Acquire();
      if (!lease) {
        if (!IsNetworkFailure(lease.Err().code)) return lease.Err();
        last = lease.Err();
        continue;
      }
      auto result = use(*lease);
      if (result || !NeverRan(*lease, result.Err().code)) return result;
      last = result.Err();
    }
    return last;
  }

  // NeverRan says whether a statement that failed with the error code on the lease certainly
  // did not run, so that it may be sent again on another connection. The client answers
  // CR_SERVER_GONE_ERROR only when it could not send the command, which happens to an idle
  // connection the server closed after the liveness check; a cluster node that is not ready
  // refuses every statement with ER_UNKNOWN_COM_ERROR before running it. A connection lost
  // after the command went out (CR_SERVER_LOST), or a node that failed while replicating a
  // write (ER_ERROR_DURING_COMMIT), leaves the statement perhaps run, and it is not sent again.
  static bool NeverRan(const PooledConnection& lease, int code);
  // Acquire lends an idle connection that is still fit to lend, discarding the others, or opens
  // a new one below the cap, or else waits its turn for one, up to the wait timeout.
  base::Result<PooledConnection> Acquire();
  // FitToLend says whether an idle connection may be lent: the server has not closed it, it is
  // within its lifetime, and a cluster node still serves.
  bool FitToLend(Connection& connection, Connection::Clock::time_point now) const;
  // AwaitTurn queues the caller and waits until a released connection or a free place under
  // the cap is handed to it; nullptr stands for the place. The lock is held on entry and exit.
  base::Result<std::unique_ptr<Connection>> AwaitTurn(std::unique_lock<base::FutexLock>& lock);
  void Release(std::unique_ptr<Connection> connection);
  // CloseIdleAt takes the idle connections to the address out of the pool, into closing; the
  // lock is held.
  void CloseIdleAt(const std::string& address, std::vector<std::unique_ptr<Connection>>& closing);
  // FreePlace gives up one open connection's place: to the waiting caller NextTurn picks,
  // which may then open one, or to nobody. The lock is held.
  void FreePlace();
  // GiveTurn ends the wait of the caller NextTurn picks, handing it the connection, or with
  // nullptr a place to open one in. The lock is held and a caller is waiting.
  void GiveTurn(std::unique_ptr<Connection> connection);
  // NextTurn picks the caller whose turn it is: the first one waiting on the calling thread
  // among the first kTurnScan, unless that passes over a caller already passed kMaxPassed
  // times; else the first. A caller on the releasing thread resumes as soon as that thread is
  // free, while one on another thread must wait for that thread to wake, and the connection
  // idles meanwhile. The lock is held and a caller is waiting.
  std::deque<Waiter*>::iterator NextTurn();

  const DataSource source_;
  const PoolLimits limits_;
  const std::chrono::milliseconds further_lifetime_;
  AddressOrder order_;
  // Every acquire and release takes the lock for a moment (at most a hand-over posted to a
  // waiter's thread), so with several threads it is often found taken; spinning beats sleeping
  // for it.
  base::FutexLock mutex_{std::chrono::microseconds(10)};
  std::vector<std::unique_ptr<Connection>> idle_;
  // Connections open or being opened, lent ones and those handed to waiters included.
  std::size_t open_ = 0;
  // Callers waiting at the cap, first come first served but for NextTurn's preference.
  std::deque<Waiter*> waiters_;
  bool stopped_ = false;
};

}  // namespace orm
