#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "base/result.h"
#include "orm/backend.h"
#include "orm/data_source.h"
#include "orm/mapping_cache.h"
#include "orm/model_registry.h"
#include "orm/rows.h"
#include "orm/statement_runner.h"
#include "orm/table_mapping.h"
#include "orm/transaction.h"
#include "orm/transaction_retry.h"
#include "orm/value.h"

namespace orm {

// DatabaseEngine maps record types to tables and runs statements on connections its back end
// lends. Making it connects nothing; each operation has connections lent as long as it needs
// them and gives them back, and is tried again on another connection as the back end's Run
// says. Safe for concurrent use.
class DatabaseEngine final : public StatementRunner {
 public:
  // OpenEngine (orm/mysql/open_engine.h) makes the engine of a data source string.
  DatabaseEngine(std::string driver_name, std::string source_text, DataSource source,
                 std::unique_ptr<Backend> backend);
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
    return models_.Register(typeid(Record), table.name,
                            [this, &table] { return SyncTable(table); });
  }

  // Begin starts a transaction on a connection of the back end, which it holds until the
  // transaction ends; see Transaction.
  Transaction Begin();

  // InTransaction runs work(Transaction&), which returns a base::Result, in a transaction of its
  // own and commits it when work succeeds; a failure of work rolls it back and is the result.
  // When the server rolls the transaction back for a deadlock, a cluster's certification
  // failure or a lock wait timeout, in work or at COMMIT, it is run again from the start, work
  // included, as TransactionRetry says: so work returns its statements' failures and does
  // nothing outside the transaction that must not happen twice. A connection lost with COMMIT
  // sent leaves the outcome unknown and is never run again.
  template <class Work>
  auto InTransaction(Work&& work) -> std::invoke_result_t<Work&, Transaction&> {
    TransactionRetry retry;
    for (;;) {
      auto result = AttemptTransaction(work);
      if (result) {
        retry.Finish(nullptr);
        return result;
      }
      if (!retry.Again(result.Err())) {
        retry.Finish(&result.Err());
        return result;
      }
    }
  }

  // Stop closes the back end's idle connections and fails every operation waiting for a
  // connection or asking for one later; see Backend::Stop.
  void Stop() { backend_->Stop(); }

 private:
  base::Result<StatementResult> Run(std::string_view sql, std::span<const Value> params) override;
  MappingCache& Mappings() override { return mappings_; }
  base::Result<void> Ready(std::type_index record) override { return models_.Ready(record); }
  base::Result<void> SyncTable(const TableDescription& table);

  // AttemptTransaction is one run of InTransaction's work, committed when it succeeds.
  template <class Work>
  auto AttemptTransaction(Work& work) -> std::invoke_result_t<Work&, Transaction&> {
    Transaction transaction = Begin();
    auto result = work(transaction);
    if (!result) return result;
    if (base::Result<void> committed = transaction.Commit(); !committed) {
      return std::move(committed).Err();
    }
    return result;
  }

  const std::string driver_name_;
  const std::string source_text_;
  const DataSource source_;
  const std::unique_ptr<Backend> backend_;
  MappingCache mappings_;
  ModelRegistry models_;
};

}  // namespace orm
