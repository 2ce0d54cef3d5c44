#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "orm/data_source.h"
#include "orm/mapping_cache.h"
#include "orm/mysql/connection_pool.h"
#include "orm/pool_limits.h"
#include "orm/rows.h"
#include "orm/statement_runner.h"
#include "orm/table_mapping.h"
#include "orm/transaction.h"
#include "orm/value.h"

namespace orm {

// The driver name of the MySQL client, the one driver this build has.
inline constexpr std::string_view kMysqlDriverName = "mysqlc";

// DatabaseEngine maps record types to MySQL tables and runs statements on a pool of
// connections. Opening it connects nothing; each operation takes connections from the pool as
// long as it needs them and gives them back, and is tried again on another connection as
// ConnectionPool::Run says. Safe for concurrent use.
class DatabaseEngine final : public StatementRunner {
 public:
  DatabaseEngine(std::string driver_name, std::string source_text, DataSource source,
                 PoolLimits limits = {});
  DatabaseEngine(const DatabaseEngine&) = delete;
  DatabaseEngine& operator=(const DatabaseEngine&) = delete;

  // The driver name and the data source string the engine was opened with, and the parsed
  // data source.
  const std::string& DriverName() const { return driver_name_; }
  const std::string& SourceText() const { return source_text_; }
  const DataSource& Source() const { return source_; }

  // SyncSchema creates the record type's table when the database lacks it and adds the columns
  // the table lacks; see SyncTable.
  template <class Record>
  base::Result<void> SyncSchema() {
    return SyncTable(Table<Record>());
  }

  // Begin starts a transaction on a connection of the pool, which it holds until the
  // transaction ends; see Transaction.
  Transaction Begin();

  // Stop closes the pool's idle connections and fails every operation waiting for a
  // connection or asking for one later; see ConnectionPool::Stop.
  void Stop() { pool_.Stop(); }

 private:
  base::Result<StatementResult> Run(std::string_view sql, std::span<const Value> params) override;
  MappingCache& Mappings() override { return mappings_; }
  base::Result<void> SyncTable(const TableDescription& table);

  const std::string driver_name_;
  const std::string source_text_;
  const DataSource source_;
  ConnectionPool pool_;
  MappingCache mappings_;
};

// OpenEngine opens the engine for a driver name and a data source string without connecting;
// its pool keeps to the limits. Errors: "Unsupported driver name: NAME" for a name it does not
// know; "sql: unknown driver
// \"NAME\" (forgotten import?)" for a known name whose driver this build lacks; the data source
// string's parse error.
base::Result<std::unique_ptr<DatabaseEngine>> OpenEngine(std::string_view driver_name,
                                                         std::string_view source,
                                                         PoolLimits limits = {});

}  // namespace orm
