/*
 * Runs statements on one leased connection for as long as lease_ holds it; once lease_ is empty,
 * error_ answers each further call. A failed start, a broken connection and End, which Commit and
 * Rollback share, all lead to that state.
 */
#include "orm/transaction.h"

#include <utility>

namespace orm {

Transaction::Transaction(base::Result<ConnectionLease> lease, MappingCache& mappings,
                         ModelRegistry& models)
    : mappings_(mappings), models_(models) {
  if (lease) {
    lease_.emplace(std::move(lease).Value());
  } else {
    error_ = std::move(lease).Err();
  }
}

Transaction::~Transaction() {
  // A destructor has no caller to report to, so the rollback's result is dropped.
  if (lease_) (void)Rollback();
}

base::Result<void> Transaction::Commit() { return End("COMMIT"); }

base::Result<void> Transaction::Rollback() { return End("ROLLBACK"); }

base::Result<StatementResult> Transaction::Run(std::string_view sql,
                                               std::span<const Value> params) {
  if (!lease_) return error_;
  base::Result<StatementResult> result = (*lease_)->RunPrepared(sql, params);
  // The server has dropped the transaction with the connection; nothing after this statement
  // could belong to it.
  if (!result && (*lease_)->Broken()) {
    error_ = result.Err();
    lease_.reset();
  }
  return result;
}

base::Result<void> Transaction::End(std::string_view statement) {
  if (!lease_) return error_;
  base::Result<StatementResult> ended = (*lease_)->RunPlain(statement);
  // The lease goes back even when the statement failed, so a failed COMMIT cannot be repeated.
  lease_.reset();
  error_ = base::Error{"orm: the transaction has ended"};
  if (!ended) return std::move(ended).Err();
  return {};
}

}  // namespace orm
