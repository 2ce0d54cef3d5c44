/*
 * Stores and finds services by linear scan, keeping at most one entry per key.
 */
#include "web/pipeline/service_registry.h"

namespace web {

void ServiceRegistry::Put(const TypeKey& key, void* value, Role* role) {
  for (Entry& entry : entries_) {
    if (*entry.key == key) {
      entry.value = value;
      entry.role = role;
      return;
    }
  }
  // Only the key's address is kept; KeyOf returns statics, so it stays valid.
  entries_.push_back(Entry{&key, value, role});
}

void* ServiceRegistry::Find(const TypeKey& key) const {
  for (const Entry& entry : entries_) {
    if (*entry.key == key) return entry.value;
  }
  return nullptr;
}

}  // namespace web
