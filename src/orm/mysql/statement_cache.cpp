/*
 * Runs statements through a per-connection cache of prepared ones, with a process-wide flag that
 * decides whether anything is kept. Run asks Get for the kept or newly prepared statement; if the
 * server's limit is reached, it clears the flag, drops this connection's statements and prepares
 * for a single run instead. A use counter stamps each entry so that the oldest can be evicted.
 */
#include "orm/mysql/statement_cache.h"

#include <mysqld_error.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "log/standard_log.h"

namespace orm {
namespace {

std::atomic<bool> keeping_statements{true};

void StopKeepingStatements(const base::Error& refusal) {
  // The exchange returns true to one caller only, so the message is logged once even when several
  // connections are refused together.
  if (keeping_statements.exchange(false)) {
    logging::StdLog().Printf(
        "orm: prepared statements are no longer kept between runs: the database refused one "
        "more ({})",
        refusal.message);
  }
}

base::Result<StatementResult> RunOnce(MYSQL* mysql, std::string_view sql,
                                      std::span<const Value> params) {
  base::Result<std::unique_ptr<PreparedStatement>> prepared =
      PreparedStatement::Prepare(mysql, sql);
  if (!prepared) return prepared.Err();
  // The result is read in full before the temporary statement closes on return.
  return (*prepared)->Run(params);
}

}  // namespace

base::Result<StatementResult> StatementCache::Run(std::string_view sql,
                                                  std::span<const Value> params) {
  if (keeping_statements.load(std::memory_order_relaxed)) {
    base::Result<PreparedStatement*> kept = Get(sql);
    if (kept) {
      base::Result<StatementResult> result = (*kept)->Run(params);
      // A failure may leave the statement with a result half read; the next run prepares
      // afresh.
      if (!result) statements_.erase(statements_.find(sql));
      return result;
    }
    if (kept.Err().code != ER_MAX_PREPARED_STMT_COUNT_REACHED) return kept.Err();
    StopKeepingStatements(kept.Err());
  }
  // Closing the kept statements first frees their server slots for the prepare that follows. Other
  // connections drop theirs on their own next Run that sees the cleared flag.
  statements_.clear();
  return RunOnce(mysql_, sql, params);
}

base::Result<PreparedStatement*> StatementCache::Get(std::string_view sql) {
  if (const auto found = statements_.find(sql); found != statements_.end()) {
    found->second.last_use = ++uses_;
    return found->second.statement.get();
  }
  base::Result<std::unique_ptr<PreparedStatement>> prepared =
      PreparedStatement::Prepare(mysql_, sql);
  if (!prepared) return prepared.Err();
  // Eviction waits until the prepare has succeeded, so a bad statement costs no kept one. It
  // precedes the insertion because a new entry starts with last_use 0 and would itself be picked
  // as the oldest.
  if (statements_.size() >= kCapacity) EvictLeastRecentlyUsed();
  Entry& entry = statements_[std::string(sql)];
  entry.statement = std::move(prepared).Value();
  entry.last_use = ++uses_;
  return entry.statement.get();
}

void StatementCache::EvictLeastRecentlyUsed() {
  const auto oldest = std::min_element(
      statements_.begin(), statements_.end(),
      [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
  if (oldest != statements_.end()) statements_.erase(oldest);
}

}  // namespace orm
