#pragma once

#include <errmsg.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "orm/connection.h"
#include "orm/data_source.h"
#include "orm/result.h"

namespace orm {

class ConnectionPool;

// PooledConnection is a connection lent by the pool; it goes back to the pool when the lease
// ends, or is closed when it broke or the pool already keeps enough idle connections.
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

 private:
  ConnectionPool* pool_;
  std::unique_ptr<Connection> connection_;
  bool reused_;
};

// ConnectionPool opens connections on demand and keeps up to kMaxIdle released ones for reuse;
// it sets no limit on open connections. Safe for concurrent use.
class ConnectionPool {
 public:
  static constexpr std::size_t kMaxIdle = 2;
  // Attempts for one statement, or for the start of one transaction, when its connection fails
  // for a network reason.
  static constexpr int kMaxAttempts = 10;

  explicit ConnectionPool(DataSource source) : source_(std::move(source)) {}
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Run calls statement(Connection&), which returns a Result, on a pooled connection. When no
  // connection can be opened for a network reason, or a reused idle connection turns out to be
  // gone before the statement reached the server, it tries again with another connection,
  // kMaxAttempts in all. Other failures are returned at once.
  template <class Statement>
  auto Run(Statement&& statement) -> std::invoke_result_t<Statement&, Connection&> {
    return WithRetries([&statement](PooledConnection& lease) { return statement(*lease); });
  }

  // Begin runs "START TRANSACTION" as Run runs a statement and lends its connection for the
  // rest of the transaction, whose statements are not tried again.
  Result<PooledConnection> Begin();

 private:
  friend class PooledConnection;

  // WithRetries calls use(PooledConnection&) with connections from the pool until it succeeds,
  // fails for a reason other than an unreachable server or a connection gone while idle, or
  // kMaxAttempts have been made.
  template <class Use>
  auto WithRetries(Use&& use) -> std::invoke_result_t<Use&, PooledConnection&> {
    Error last;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
      Result<PooledConnection> lease = Acquire();
      if (!lease) {
        if (!IsNetworkFailure(lease.Err().code)) return lease.Err();
        last = lease.Err();
        continue;
      }
      auto result = use(*lease);
      if (result || !lease->Reused() || result.Err().code != CR_SERVER_GONE_ERROR) return result;
      last = result.Err();
    }
    return last;
  }

  // Acquire lends an idle connection that is still alive, discarding broken ones, or opens a
  // new one.
  Result<PooledConnection> Acquire();
  void Release(std::unique_ptr<Connection> connection);

  const DataSource source_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace orm
