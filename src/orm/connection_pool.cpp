/*
 * Lends connections and takes them back through the lease's destructor. The mutex guards the idle
 * list alone, so checking and opening connections does not hold up other threads.
 */
#include "orm/connection_pool.h"

namespace orm {

PooledConnection::~PooledConnection() {
  // A moved-from lease holds null and releases nothing.
  if (connection_) pool_->Release(std::move(connection_));
}

Result<PooledConnection> ConnectionPool::Acquire() {
  for (;;) {
    std::unique_ptr<Connection> idle;
    {
      std::lock_guard lock(mutex_);
      if (idle_.empty()) break;
      idle = std::move(idle_.back());
      idle_.pop_back();
    }
    // A dead connection is destroyed as this turn ends, and the next idle one is tried.
    if (idle->Alive()) return PooledConnection(*this, std::move(idle), true);
  }
  Result<std::unique_ptr<Connection>> opened = Connection::Open(source_);
  if (!opened) return opened.Err();
  return PooledConnection(*this, std::move(opened).Value(), false);
}

void ConnectionPool::Release(std::unique_ptr<Connection> connection) {
  if (connection->Broken()) return;
  std::lock_guard lock(mutex_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(connection));
}

Result<PooledConnection> ConnectionPool::Begin() {
  return WithRetries([](PooledConnection& lease) -> Result<PooledConnection> {
    Result<StatementResult> started = lease->RunPlain("START TRANSACTION");
    if (!started) return started.Err();
    // Moving the lease out keeps its connection from going back to the pool in mid-transaction.
    return std::move(lease);
  });
}

}  // namespace orm
