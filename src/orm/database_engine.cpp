/*
 * Passes statements, transactions and table synchronisation on to the back end the engine owns.
 */
#include "orm/database_engine.h"

#include "log/standard_log.h"
#include "orm/schema_sync.h"

namespace orm {

DatabaseEngine::DatabaseEngine(std::string driver_name, std::string source_text, DataSource source,
                               std::unique_ptr<Backend> backend)
    : driver_name_(std::move(driver_name)),
      source_text_(std::move(source_text)),
      source_(std::move(source)),
      backend_(std::move(backend)),
      models_(logging::StdLog()) {}

base::Result<void> DatabaseEngine::SyncTable(const TableDescription& table) {
  // Qualified, since the member of the same name would otherwise hide the free function.
  return orm::SyncTable(*backend_, source_.database, table);
}

// A failed start travels inside the Transaction, which is handed the back end's Result unchecked.
Transaction DatabaseEngine::Begin() { return Transaction(backend_->Begin(), mappings_, models_); }

base::Result<StatementResult> DatabaseEngine::Run(std::string_view sql,
                                                  std::span<const Value> params) {
  return backend_->RunPrepared(sql, params);
}

}  // namespace orm
