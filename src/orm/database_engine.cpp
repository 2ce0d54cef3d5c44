#include "orm/database_engine.h"

#include <algorithm>

#include "orm/mysql/mysql_dialect.h"
#include "orm/schema_sync.h"

namespace orm {
namespace {

// The driver names the engine knows, each bound to a SQL dialect; only the MySQL client's has a
// driver in this build.
constexpr std::array<std::string_view, 8> kKnownDrivers = {
    kMysqlDriverName, "mysql", "mssql", "odbc", "postgres", "sqlite3", "oci8", "oracle",
};

}  // namespace

DatabaseEngine::DatabaseEngine(std::string driver_name, std::string source_text, DataSource source,
                               PoolLimits limits)
    : driver_name_(std::move(driver_name)),
      source_text_(std::move(source_text)),
      source_(source),
      pool_(std::move(source), limits) {}

base::Result<void> DatabaseEngine::SyncTable(const TableDescription& table) {
  return orm::SyncTable(pool_, source_.database, table);
}

base::Result<std::uint64_t> DatabaseEngine::UpdateRow(const TableDescription& table,
                                                      const std::vector<Value>& values) {
  const ColumnDescription* key = table.PrimaryKey();
  if (key == nullptr) return base::Error{"orm: table " + table.name + " has no primary key"};
  std::vector<const ColumnDescription*> set_columns;
  std::vector<Value> params;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnDescription& column = table.columns[i];
    if (column.primary_key || column.auto_increment || values[i].IsZero()) continue;
    set_columns.push_back(&column);
    params.push_back(values[i]);
  }
  params.push_back(values[static_cast<std::size_t>(key - table.columns.data())]);
  return Exec(UpdateStatement(table, set_columns, *key), params);
}

base::Result<std::uint64_t> DatabaseEngine::Exec(std::string_view sql,
                                                 std::span<const Value> params) {
  return pool_.Run([&](Connection& connection) -> base::Result<std::uint64_t> {
    base::Result<StatementResult> result = connection.RunPrepared(sql, params);
    if (!result) return result.Err();
    return result->affected_rows;
  });
}

base::Result<Rows> DatabaseEngine::Query(std::string_view sql, std::span<const Value> params) {
  return pool_.Run([&](Connection& connection) -> base::Result<Rows> {
    base::Result<StatementResult> result = connection.RunPrepared(sql, params);
    if (!result) return result.Err();
    return std::move(result->rows);
  });
}

base::Result<std::unique_ptr<DatabaseEngine>> OpenEngine(std::string_view driver_name,
                                                         std::string_view source,
                                                         PoolLimits limits) {
  if (std::find(kKnownDrivers.begin(), kKnownDrivers.end(), driver_name) == kKnownDrivers.end()) {
    return base::Error{"Unsupported driver name: " + std::string(driver_name)};
  }
  if (driver_name != kMysqlDriverName) {
    return base::Error{"sql: unknown driver \"" + std::string(driver_name) +
                       "\" (forgotten import?)"};
  }
  base::Result<DataSource> parsed = ParseDataSource(source);
  if (!parsed) return parsed.Err();
  return std::make_unique<DatabaseEngine>(std::string(driver_name), std::string(source),
                                          std::move(parsed).Value(), limits);
}

}  // namespace orm
