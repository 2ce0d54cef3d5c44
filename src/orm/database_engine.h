#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "base/result.h"
#include "orm/data_source.h"
#include "orm/mapping_cache.h"
#include "orm/model_registry.h"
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
  // and indexes the table lacks; see SyncTable. An annotation word the mapping does not know
  // refuses it before any statement; see CheckAnnotations.
  template <class Record>
  base::Result<void> SyncSchema() {
    if (base::Result<void> known = CheckAnnotations<Record>(); !known) return known;
    return SyncTable(Table<Record>());
  }

  // RegisterModel makes the record type one of the site's models and synchronises its table at
  // once, as SyncSchema does. When that fails (the database is away), the failure is written
  // once to the standard log and the table is synchronised again before the type's next use
  // (Insert, Get, Find, Count, Delete, UpdateRows, here or in a transaction), until once it
  // succeeds; until then each use fails with the synchronisation's error. Start-up goes on
  // either way, so the result is for the caller who wants to know. A model whose annotations
  // hold a word the mapping does not know is refused: the refusal is logged and is the error of
  // every use of the type.
  template <class Record>
  base::Result<void> RegisterModel() {
    if (base::Result<void> known = CheckAnnotations<Record>(); !known) {
      return models_.Refuse(typeid(Record), std::move(known).Err());
    }
    const TableDescription& table = Table<Record>();
    return models_.Register(typeid(Record), table.name, [this, &table] { return SyncTable(table); });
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
  base::Result<void> Ready(std::type_index record) override { return models_.Ready(record); }
  base::Result<void> SyncTable(const TableDescription& table);

  const std::string driver_name_;
  const std::string source_text_;
  const DataSource source_;
  ConnectionPool pool_;
  MappingCache mappings_;
  ModelRegistry models_;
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
