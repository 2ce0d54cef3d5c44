#include "orm/mysql/statement_cache.h"

#include <algorithm>
#include <utility>

namespace orm {

base::Result<PreparedStatement*> StatementCache::Get(std::string_view sql) {
  if (const auto found = statements_.find(sql); found != statements_.end()) {
    found->second.last_use = ++uses_;
    return found->second.statement.get();
  }
  base::Result<std::unique_ptr<PreparedStatement>> prepared = PreparedStatement::Prepare(mysql_, sql);
  if (!prepared) return prepared.Err();
  if (statements_.size() >= kCapacity) EvictLeastRecentlyUsed();
  Entry& entry = statements_[std::string(sql)];
  entry.statement = std::move(prepared).Value();
  entry.last_use = ++uses_;
  return entry.statement.get();
}

void StatementCache::Forget(std::string_view sql) {
  if (const auto found = statements_.find(sql); found != statements_.end()) {
    statements_.erase(found);
  }
}

void StatementCache::EvictLeastRecentlyUsed() {
  const auto oldest = std::min_element(
      statements_.begin(), statements_.end(),
      [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
  if (oldest != statements_.end()) statements_.erase(oldest);
}

}  // namespace orm
