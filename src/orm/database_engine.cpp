/*
 * Opens an engine and passes its work on to the connection pool. OpenEngine checks the driver name
 * and parses the source first, so a bad argument gives an error before any engine exists. After
 * that, statements, transactions and table synchronisation all draw on the same pool.
 */
#include "orm/database_engine.h"

#include <algorithm>

#include "log/standard_log.h"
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

// source is copied into source_ before it is moved into the pool. This relies on source_ being
// declared before pool_, since members are initialised in declaration order.
DatabaseEngine::DatabaseEngine(std::string driver_name, std::string source_text, DataSource source,
                               PoolLimits limits)
    : driver_name_(std::move(driver_name)),
      source_text_(std::move(source_text)),
      source_(source),
      pool_(std::move(source), limits),
      models_(logging::StdLog()) {}

base::Result<void> DatabaseEngine::SyncTable(const TableDescription& table) {
  // The qualifier is needed because the member of the same name hides the free function.
  return orm::SyncTable(pool_, source_.database, table);
}

Transaction DatabaseEngine::Begin() { return Transaction(pool_.Begin(), mappings_, models_); }

base::Result<StatementResult> DatabaseEngine::Run(std::string_view sql,
                                                  std::span<const Value> params) {
  // The pool may call this again on another connection, so each attempt uses the same sql and
  // params.
  return pool_.Run([&](Connection& connection) { return connection.RunPrepared(sql, params); });
}

base::Result<std::unique_ptr<DatabaseEngine>> OpenEngine(std::string_view driver_name,
                                                         std::string_view source,
                                                         PoolLimits limits) {
  if (std::find(kKnownDrivers.begin(), kKnownDrivers.end(), driver_name) == kKnownDrivers.end()) {
    return base::Error{"Unsupported driver name: " + std::string(driver_name)};
  }
  // A name such as "postgres" passes the check above and ends here.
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
