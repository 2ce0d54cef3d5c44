#pragma once

#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

#include "orm/table_description.h"

namespace orm {

// MappingCache keeps the table description of each record type once it has been derived. Safe
// for concurrent use: lookups share a read lock; a missing description is derived outside the
// lock and stored under the write lock, so two first uses may both derive it and the one stored
// first is kept (both are identical).
class MappingCache {
 public:
  // Get returns the description for the record type, deriving it with describe on first use.
  // The reference stays valid for the life of the cache.
  const TableDescription& Get(std::type_index record, TableDescription (*describe)());

 private:
  std::shared_mutex mutex_;
  std::unordered_map<std::type_index, TableDescription> tables_;
};

}  // namespace orm
