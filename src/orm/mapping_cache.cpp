/*
 * Looks up a record type's mapping and, on a miss, builds it and its select-by-key text before
 * storing it.
 */
#include "orm/mapping_cache.h"

#include <mutex>
#include <utility>

#include "orm/record_statements.h"

namespace orm {

const Mapping& MappingCache::Get(std::type_index record, TableDescription (*describe)()) {
  {
    // This lock must end with the block: taking the write lock while still holding it would
    // deadlock.
    std::shared_lock lock(mutex_);
    if (const auto found = tables_.find(record); found != tables_.end()) return found->second;
  }
  Mapping described{describe(), {}};
  if (const ColumnDescription* key = described.table.PrimaryKey(); key != nullptr) {
    described.select_by_key = SelectStatement(described.table, KeyCondition(*key));
  }
  std::unique_lock lock(mutex_);
  // Elements of an unordered_map keep their address when others are inserted.
  return tables_.try_emplace(record, std::move(described)).first->second;
}

}  // namespace orm
