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
#include "orm/mysql/connection_pool.h"
#include "orm/pool_limits.h"
#include "orm/rows.h"
#include "orm/table_mapping.h"
#include "orm/value.h"

namespace orm {

// The driver name of the MySQL client, the one driver this build has.
inline constexpr std::string_view kMysqlDriverName = "mysqlc";

// DatabaseEngine maps record types to MySQL tables and runs statements on a pool of
// connections. Opening it connects nothing; each operation takes connections from the pool as
// long as it needs them and gives them back. Safe for concurrent use.
class DatabaseEngine {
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

  // Table returns the table description of a record type, derived on first use and then served
  // from the mapping cache.
  template <class Record>
  const TableDescription& Table() {
    return mappings_.Get(typeid(Record), &DescribeTable<Record>);
  }

  // SyncSchema creates the record type's table when the database lacks it and adds the columns
  // the table lacks; see SyncTable.
  template <class Record>
  base::Result<void> SyncSchema() {
    return SyncTable(Table<Record>());
  }

  // UpdateRows sets, in the row whose primary key equals the record's, every column whose field
  // is not zero, with one prepared UPDATE, and returns the number of rows changed. When every
  // field is zero the statement has nothing to set and the server refuses it.
  template <class Record>
  base::Result<std::uint64_t> UpdateRows(const Record& record) {
    return UpdateRow(Table<Record>(), FieldValues(record));
  }

  // Exec runs a prepared statement with the values bound to its "?" placeholders in order and
  // returns the number of rows it changed.
  base::Result<std::uint64_t> Exec(std::string_view sql, std::span<const Value> params);
  template <Bindable... Params>
  base::Result<std::uint64_t> Exec(std::string_view sql, const Params&... params) {
    const std::array<Value, sizeof...(Params)> values = {Value(params)...};
    return Exec(sql, std::span<const Value>(values));
  }

  // Query runs a prepared statement with the values bound to its "?" placeholders in order and
  // returns its result set.
  base::Result<Rows> Query(std::string_view sql, std::span<const Value> params);
  template <Bindable... Params>
  base::Result<Rows> Query(std::string_view sql, const Params&... params) {
    const std::array<Value, sizeof...(Params)> values = {Value(params)...};
    return Query(sql, std::span<const Value>(values));
  }

  // Stop closes the pool's idle connections and fails every operation waiting for a
  // connection or asking for one later; see ConnectionPool::Stop.
  void Stop() { pool_.Stop(); }

 private:
  base::Result<void> SyncTable(const TableDescription& table);
  base::Result<std::uint64_t> UpdateRow(const TableDescription& table,
                                        const std::vector<Value>& values);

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
