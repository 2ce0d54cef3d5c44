#pragma once

#include <span>
#include <string_view>

#include "orm/backend.h"
#include "orm/data_source.h"
#include "orm/mysql/connection_pool.h"
#include "orm/pool_limits.h"

namespace orm {

// MysqlBackend is the back end of MySQL connections: a ConnectionPool, whose Run and Begin say
// when a statement is tried again.
class MysqlBackend final : public Backend {
 public:
  MysqlBackend(DataSource source, PoolLimits limits) : pool_(std::move(source), limits) {}

  base::Result<StatementResult> RunPrepared(std::string_view sql,
                                            std::span<const Value> params) override;
  base::Result<StatementResult> Run(ConnectionWork work) override;
  base::Result<ConnectionLease> Begin() override;
  void Stop() override { pool_.Stop(); }

 private:
  void GiveBack(BackendConnection& connection) override;

  ConnectionPool pool_;
};

}  // namespace orm
