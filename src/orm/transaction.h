#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "orm/backend.h"
#include "orm/mapping_cache.h"
#include "orm/model_registry.h"
#include "orm/statement_runner.h"

namespace orm {

// Transaction holds one lent connection from its START TRANSACTION to its end and runs all
// its statements and record operations on it, never trying one again on another connection.
// Commit ends it with COMMIT; a transaction that goes out of scope without having ended is
// rolled back. When it could not start, or its connection broke, every operation and Commit
// fail with that error; once it has ended they fail with "orm: the transaction has ended".
// Used by one task at a time.
class Transaction final : public StatementRunner {
 public:
  // DatabaseEngine::Begin makes transactions; lease is the started transaction's connection or
  // why it could not start. A model still waiting for its table is synchronised through the
  // engine's back end, on a connection other than the transaction's.
  Transaction(base::Result<ConnectionLease> lease, MappingCache& mappings, ModelRegistry& models);
  ~Transaction() override;

  // Commit makes the transaction's changes permanent and ends it.
  base::Result<void> Commit();
  // Rollback undoes the transaction's changes and ends it.
  base::Result<void> Rollback();

 private:
  base::Result<StatementResult> Run(std::string_view sql, std::span<const Value> params) override;
  MappingCache& Mappings() override { return mappings_; }
  base::Result<void> Ready(std::type_index record) override { return models_.Ready(record); }

  // End sends COMMIT or ROLLBACK and gives the connection back.
  base::Result<void> End(std::string_view statement);

  std::optional<ConnectionLease> lease_;
  // Why no statement can run now; only used while lease_ is empty.
  base::Error error_;
  MappingCache& mappings_;
  ModelRegistry& models_;
};

}  // namespace orm
