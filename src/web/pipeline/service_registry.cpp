#include "web/pipeline/service_registry.h"

#include <cstddef>

namespace web {

void ServiceRegistry::Restore(std::size_t index, const ServiceEntry& shadowed) {
  // Provisions end newest first, so the entry is where it was made; one ended out of order can
  // have moved it.
  if (index >= entries_.size() || !(*entries_[index].key == *shadowed.key)) {
    index = IndexOf(*shadowed.key);
    if (index == entries_.size()) return;
  }
  if (shadowed.value != nullptr) {
    entries_[index] = shadowed;
  } else if (index + 1 == entries_.size()) {
    entries_.pop_back();
  } else {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

bool ServiceRegistry::Holds(std::type_index type) const {
  for (const ServiceRegistry* registry = this; registry; registry = registry->parent_) {
    for (const ServiceEntry& entry : registry->entries_) {
      if (entry.value != nullptr && std::type_index(*entry.key->info) == type) return true;
    }
  }
  return false;
}

}  // namespace web
