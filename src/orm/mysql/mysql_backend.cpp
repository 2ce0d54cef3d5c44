#include "orm/mysql/mysql_backend.h"

#include <memory>

namespace orm {

base::Result<StatementResult> MysqlBackend::RunPrepared(std::string_view sql,
                                                        std::span<const Value> params) {
  return pool_.Run([&](Connection& connection) { return connection.RunPrepared(sql, params); });
}

base::Result<StatementResult> MysqlBackend::Run(ConnectionWork work) {
  return pool_.Run([&](Connection& connection) { return work(connection); });
}

base::Result<ConnectionLease> MysqlBackend::Begin() {
  base::Result<PooledConnection> started = pool_.Begin();
  if (!started) return started.Err();
  return ConnectionLease(*this, *std::move(*started).Take().release());
}

// The connection goes back as a lease of its own would: to a waiting caller, to the idle ones,
// or closed.
void MysqlBackend::GiveBack(BackendConnection& connection) {
  const PooledConnection returned(
      pool_, std::unique_ptr<Connection>(static_cast<Connection*>(&connection)), false);
}

}  // namespace orm
