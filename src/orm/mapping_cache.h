#pragma once

#include <shared_mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "orm/table_description.h"

namespace orm {

// Mapping is what the cache keeps of a record type: its table's description and the text of the
// statement that reads a row by its primary key, written once rather than for every read.
struct Mapping {
  TableDescription table;
  // "SELECT `a`, `b` FROM `t` WHERE `key`=?"; empty when the table has no primary key.
  std::string select_by_key;
};

// MappingCache keeps the mapping of each record type once it has been derived. Safe
// for concurrent use: lookups share a read lock; a missing description is derived outside the
// lock and stored under the write lock, so two first uses may both derive it and the one stored
// first is kept (both are identical).
class MappingCache {
 public:
  // Get returns the mapping of the record type, deriving it with describe on first use. The
  // reference stays valid for the life of the cache.
  const Mapping& Get(std::type_index record, TableDescription (*describe)());

 private:
  std::shared_mutex mutex_;
  std::unordered_map<std::type_index, Mapping> tables_;
};

}  // namespace orm
